#include "net/Request.hpp"

namespace tw::net {
namespace {

void AddHeader(std::string& request, std::string_view name, std::string_view value) {
    request += name;
    request += ": ";
    request += value;
    request += "\r\n";
}

} // namespace

std::string BuildRequest(const Address& address, std::string_view cookieHeader, std::string_view userAgent) {
    std::string request;
    request.reserve(256 + address.Target.size() + cookieHeader.size());
    request += "GET ";
    request += address.Target;
    request += " HTTP/1.1\r\n";
    AddHeader(request, "Host", address.HostHeader());
    AddHeader(request, "Accept", kAcceptValue);
    AddHeader(request, "Accept-Charset", kAcceptCharsetValue);
    AddHeader(request, "Accept-Encoding", kAcceptEncodingValue);
    AddHeader(request, "User-Agent", userAgent.empty() ? kUserAgentValue : userAgent);
    if (!cookieHeader.empty())
        AddHeader(request, "Cookie", cookieHeader);
    request += "\r\n";
    return request;
}

} // namespace tw::net
