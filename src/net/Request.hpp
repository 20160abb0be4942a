#pragma once
// The request as a listing site sees it: a GET with a fixed set of headers in a fixed order, and
// nothing else (no "Connection", no "Referer", no body). A push to a push service may instead be a
// POST: the same headers, then "Content-Type" and "Content-Length", then the body. Tested by
// RequestTest.cpp.
#include "net/Address.hpp"

#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace tw::net {

inline constexpr std::string_view kAcceptValue = "text/html, */*";
inline constexpr std::string_view kAcceptCharsetValue = "UTF-8";
inline constexpr std::string_view kAcceptEncodingValue = "identity";
inline constexpr std::string_view kUserAgentValue =
    "Mozilla/5.0 (Windows; U; Windows NT 5.1; zh-CN; rv:1.8.1.1) Gecko/20061204 Firefox/2.0.0.1";

// The request bytes for 'address'; the "Cookie" line is sent only when 'cookieHeader' is not
// empty. 'userAgent' replaces kUserAgentValue when not empty (the site profile's own text). Every
// line ends with CR LF; header lines are never folded, whatever their length.
std::string BuildRequest(const Address& address, std::string_view cookieHeader, std::string_view userAgent = {});

// A header of the site profile's own: its name and value.
using ExtraHeader = std::pair<std::string, std::string>;

// What a request asks past the fixed headers when the site profile switches it on: compressed pages
// ("Accept-Encoding" with another value), a conditional request ("If-None-Match" and
// "If-Modified-Since" after "User-Agent", each only when not empty; GETs only) and the profile's
// own headers. A profile header named "Accept" or "Accept-Charset" (letter case ignored) gives that
// fixed header its value, in its place; the others follow the fixed headers, in their order. A
// profile header whose name is no HTTP token or whose value holds a control byte other than
// HTAB is left out: the profile's text never splits a header line. The defaults ask nothing more.
struct GetExtras {
    std::string_view AcceptEncoding = kAcceptEncodingValue;
    std::string_view IfNoneMatch;
    std::string_view IfModifiedSince;
    std::span<const ExtraHeader> Headers;
};

// True for a header name that is an HTTP token (letters, digits and !#$%&'*+-.^_`|~), not empty.
bool IsHeaderName(std::string_view name);
// True for a header value without control bytes (HTAB allowed).
bool IsHeaderValue(std::string_view value);

// As BuildRequest, with 'extras'. With the default extras the bytes are BuildRequest's.
std::string BuildRequest(const Address& address, std::string_view cookieHeader, std::string_view userAgent,
                         const GetExtras& extras);

// The body of a POST and its media type.
struct PostBody {
    std::string_view Type;  // the "Content-Type" value; CR, LF and NUL bytes in it are left out
    std::string_view Bytes; // sent as they are, announced by "Content-Length"
};

// The POST request bytes for 'address': as BuildRequest, with the body's two header lines after
// the fixed ones, then the profile's headers of 'extras' (its conditional fields are not sent).
std::string BuildPostRequest(const Address& address, std::string_view cookieHeader, std::string_view userAgent,
                             const PostBody& body, const GetExtras& extras = {});

// 'request' (from BuildRequest or BuildPostRequest for 'address') as it goes to an HTTP proxy: the
// request target in absolute form ("http://host:port/path"), and "Proxy-Authorization" after the
// other header lines when 'proxyAuthorization' is not empty.
std::string ThroughProxy(std::string request, const Address& address, std::string_view proxyAuthorization);

// The request that opens a tunnel through an HTTP proxy to the host and port of 'address':
// "CONNECT host:port HTTP/1.1", "Host: host:port", then "Proxy-Authorization" when not empty.
std::string BuildConnectRequest(const Address& address, std::string_view proxyAuthorization);

} // namespace tw::net
