#include "net/Request.hpp"

namespace tw::net {
namespace {

void AddHeader(std::string& request, std::string_view name, std::string_view value) {
    request += name;
    request += ": ";
    request += value;
    request += "\r\n";
}

std::string BuildHead(std::string_view method, const Address& address, std::string_view cookieHeader,
                      std::string_view userAgent, std::size_t extra, const GetExtras& extras = {}) {
    std::string request;
    request.reserve(256 + address.Target.size() + cookieHeader.size() + extra);
    request += method;
    request += ' ';
    request += address.Target;
    request += " HTTP/1.1\r\n";
    AddHeader(request, "Host", address.HostHeader());
    AddHeader(request, "Accept", kAcceptValue);
    AddHeader(request, "Accept-Charset", kAcceptCharsetValue);
    AddHeader(request, "Accept-Encoding", extras.AcceptEncoding);
    AddHeader(request, "User-Agent", userAgent.empty() ? kUserAgentValue : userAgent);
    if (!extras.IfNoneMatch.empty())
        AddHeader(request, "If-None-Match", extras.IfNoneMatch);
    if (!extras.IfModifiedSince.empty())
        AddHeader(request, "If-Modified-Since", extras.IfModifiedSince);
    if (!cookieHeader.empty())
        AddHeader(request, "Cookie", cookieHeader);
    return request;
}

} // namespace

std::string BuildRequest(const Address& address, std::string_view cookieHeader, std::string_view userAgent) {
    return BuildRequest(address, cookieHeader, userAgent, GetExtras{});
}

std::string BuildRequest(const Address& address, std::string_view cookieHeader, std::string_view userAgent,
                         const GetExtras& extras) {
    std::string request = BuildHead("GET", address, cookieHeader, userAgent,
                                    extras.IfNoneMatch.size() + extras.IfModifiedSince.size(), extras);
    request += "\r\n";
    return request;
}

std::string BuildPostRequest(const Address& address, std::string_view cookieHeader, std::string_view userAgent,
                             const PostBody& body) {
    std::string request = BuildHead("POST", address, cookieHeader, userAgent, body.Type.size() + body.Bytes.size());
    std::string type;
    for (char c : body.Type)
        if (c != '\r' && c != '\n' && c != '\0')
            type += c; // a header line the profile's text cannot split
    AddHeader(request, "Content-Type", type);
    AddHeader(request, "Content-Length", std::to_string(body.Bytes.size()));
    request += "\r\n";
    request += body.Bytes;
    return request;
}

std::string ThroughProxy(std::string request, const Address& address, std::string_view proxyAuthorization) {
    const std::size_t target = request.find(' ') + 1;
    std::string absolute = "http://" + address.Host + ":" + std::to_string(address.Port);
    request.insert(target, absolute);
    if (!proxyAuthorization.empty()) {
        std::string line;
        AddHeader(line, "Proxy-Authorization", proxyAuthorization);
        request.insert(request.find("\r\n\r\n") + 2, line);
    }
    return request;
}

std::string BuildConnectRequest(const Address& address, std::string_view proxyAuthorization) {
    const std::string authority = address.Host + ":" + std::to_string(address.Port);
    std::string request = "CONNECT " + authority + " HTTP/1.1\r\n";
    AddHeader(request, "Host", authority);
    if (!proxyAuthorization.empty())
        AddHeader(request, "Proxy-Authorization", proxyAuthorization);
    request += "\r\n";
    return request;
}

} // namespace tw::net
