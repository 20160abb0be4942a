#pragma once
// The request as a listing site sees it: a GET with a fixed set of headers in a fixed order, and
// nothing else (no "Connection", no "Referer", no body). Tested by RequestTest.cpp.
#include "net/Address.hpp"

#include <string>
#include <string_view>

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

} // namespace tw::net
