/*
 * Builds the bytes of GET, POST and CONNECT requests as one string each. BuildHead writes the
 * request line and the fixed headers but no closing empty line, so that BuildRequest and
 * BuildPostRequest can append their own lines before ending the head. Profile headers pass through
 * Sendable both where they replace a fixed value and where they are appended. ThroughProxy works
 * on a finished request and finds its insertion points by searching the text.
 */
#include "net/Request.hpp"
#include "text/Text.hpp"

namespace tw::net {
namespace {

void AddHeader(std::string& request, std::string_view name, std::string_view value) {
    request += name;
    request += ": ";
    request += value;
    request += "\r\n";
}

bool Sendable(const ExtraHeader& header) {
    return IsHeaderName(header.first) && IsHeaderValue(header.second);
}

// The value of the profile's header 'name' that replaces a fixed header's, or 'fixed'.
std::string_view FixedOrProfile(std::string_view name, std::string_view fixed, std::span<const ExtraHeader> headers) {
    // The first match that Sendable accepts wins; a refused one is passed over, so a later header
    // of the same name can still give the value.
    for (const ExtraHeader& header : headers)
        if (SameAsciiCaseless(header.first, name) && Sendable(header))
            return header.second;
    return fixed;
}

// Accept and Accept-Charset are left out because BuildHead has already written them with the
// profile's value; here they would go out twice.
void AddProfileHeaders(std::string& request, std::span<const ExtraHeader> headers) {
    for (const ExtraHeader& header : headers)
        if (Sendable(header) && !SameAsciiCaseless(header.first, "Accept") &&
            !SameAsciiCaseless(header.first, "Accept-Charset"))
            AddHeader(request, header.first, header.second);
}

// 'extra' only sizes the reserved buffer for what callers append; a low estimate costs another
// allocation, not correctness.
std::string BuildHead(std::string_view method, const Address& address, std::string_view cookieHeader,
                      std::string_view userAgent, std::size_t extra, const GetExtras& extras = {}) {
    std::string request;
    request.reserve(256 + address.Target.size() + cookieHeader.size() + extra);
    request += method;
    request += ' ';
    request += address.Target;
    request += " HTTP/1.1\r\n";
    AddHeader(request, "Host", address.HostHeader());
    AddHeader(request, "Accept", FixedOrProfile("Accept", kAcceptValue, extras.Headers));
    AddHeader(request, "Accept-Charset", FixedOrProfile("Accept-Charset", kAcceptCharsetValue, extras.Headers));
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

// The 4 counts the colon, the space, CR and LF that AddHeader puts around each name and value.
std::size_t HeadersSize(std::span<const ExtraHeader> headers) {
    std::size_t size = 0;
    for (const ExtraHeader& header : headers)
        size += header.first.size() + header.second.size() + 4;
    return size;
}

} // namespace

bool IsHeaderName(std::string_view name) {
    constexpr std::string_view kSigns = "!#$%&'*+-.^_`|~";
    if (name.empty())
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              kSigns.find(c) != std::string_view::npos))
            return false;
    return true;
}

bool IsHeaderValue(std::string_view value) {
    // The cast matters where char is signed: a UTF-8 byte such as 0xE4 would be negative there,
    // fall below 0x20 and be refused.
    for (char c : value)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f)
            return false;
    return true;
}

std::string BuildRequest(const Address& address, std::string_view cookieHeader, std::string_view userAgent) {
    return BuildRequest(address, cookieHeader, userAgent, GetExtras{});
}

std::string BuildRequest(const Address& address, std::string_view cookieHeader, std::string_view userAgent,
                         const GetExtras& extras) {
    std::string request =
        BuildHead("GET", address, cookieHeader, userAgent,
                  extras.IfNoneMatch.size() + extras.IfModifiedSince.size() + HeadersSize(extras.Headers), extras);
    AddProfileHeaders(request, extras.Headers);
    request += "\r\n";
    return request;
}

std::string BuildPostRequest(const Address& address, std::string_view cookieHeader, std::string_view userAgent,
                             const PostBody& body, const GetExtras& extras) {
    // The fields are filled by position, so this follows the member order of GetExtras. The two
    // empty views make BuildHead skip its conditional lines.
    GetExtras unconditional{extras.AcceptEncoding, {}, {}, extras.Headers};
    std::string request = BuildHead("POST", address, cookieHeader, userAgent,
                                    body.Type.size() + body.Bytes.size() + HeadersSize(extras.Headers), unconditional);
    std::string type;
    for (char c : body.Type)
        if (c != '\r' && c != '\n' && c != '\0')
            type += c; // a header line the profile's text cannot split
    AddHeader(request, "Content-Type", type);
    AddHeader(request, "Content-Length", std::to_string(body.Bytes.size()));
    AddProfileHeaders(request, extras.Headers);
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
        // The first CR LF CR LF ends the head, so a body with the same bytes is not touched.
        // Adding 2 keeps the last header's own line end in front of the new line.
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
