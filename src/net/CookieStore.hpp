#pragma once
// The cookies a site has set, kept in memory for the client's lifetime and sent back with later
// requests. Cookies are grouped by domain (groups in the order they were created); within a
// domain a cookie is identified by its name, both compared without regard to letter case.
//
// A domain fits a host only on a label boundary: the host equals the domain, or ends with "." and
// the domain (a domain written with a leading dot fits the names below it, not the bare name); a
// domain without an inner dot fits only the host that equals it, and a dotted IPv4 or bracketed
// IPv6 host fits only its own text. The same test decides which cookies are stored and which are
// sent, so no site can set or read another site's cookies. A cookie's domain is never a public
// suffix (PublicSuffix.hpp): a cookie whose Domain names one is refused, unless the host is that
// name itself; a host that is one keeps its cookies for itself alone, none go to the names below.
//
// The store is bounded (RFC 6265 section 6.1): a cookie of more than kMaxCookieBytes is refused,
// a domain keeps at most kMaxCookiesPerDomain cookies and the store kMaxCookies, the oldest
// (first stored) dropped first. A cookie whose name or value holds a control byte (below 0x20
// other than tab, or 0x7F) is refused, so no such byte reaches a request. The Cookie header stays
// within kMaxCookieLineBytes, leaving out the oldest cookies that do not fit.
// Tested by CookieStoreTest.cpp.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw::net {

using CookieTime = std::chrono::sys_time<std::chrono::milliseconds>;

// Reads a cookie date: the HTTP date forms, the old Netscape cookie form and other tolerant
// spellings, read as in RFC 6265 section 5.1.1 (time zones are taken as GMT). Nothing for a text
// that is no date.
std::optional<CookieTime> ParseCookieDate(std::string_view text);

// True when a cookie of 'domain' may be stored for or sent to 'host' (see above).
bool DomainFitsHost(std::string_view domain, std::string_view host);

inline constexpr std::size_t kMaxCookieBytes = 4096; // the Set-Cookie value: name, value and attributes
inline constexpr std::size_t kMaxCookiesPerDomain = 50;
inline constexpr std::size_t kMaxCookies = 3000;
inline constexpr std::size_t kMaxCookieLineBytes = 8192; // "Cookie: " and the value, line end aside

class CookieStore {
public:
    // Stores the cookie of one "Set-Cookie" or "Set-Cookie2" header value received for a request
    // to 'host', over TLS when 'secureResponse'. A cookie whose domain does not fit 'host' is
    // dropped. 'now' is the base of "MAX-AGE"; an "EXPIRES" that is no date counts as already
    // passed. A response without TLS can neither set a Secure cookie nor replace or shadow one: a
    // cookie of the same name and domain, or of a domain that fits the Secure cookie's or that it fits
    // and a path within the Secure cookie's path, is dropped (RFC 6265bis 5.6).
    void Store(std::string_view headerValue, std::string_view host, CookieTime now, bool secureResponse = false);

    // Removes every cookie whose expiry has passed, then gives the "Cookie" header value for a
    // request to 'host' whose directory path is 'directoryPath': "name=value" pairs joined by
    // "; ", the newest domain group first, within a group in the order first stored. Secure
    // cookies go only with a request over TLS ('secureRequest'); cookies with an empty value are
    // never sent. Empty when nothing applies. When the line would pass kMaxCookieLineBytes, the
    // oldest of these cookies are left out.
    std::string CookieHeader(std::string_view host, std::string_view directoryPath, CookieTime now,
                             bool secureRequest = false);

    std::size_t Size() const;

private:
    struct Cookie {
        std::string Name;
        std::string Value;
        std::string Path = std::string(1, '/'); // sent below this directory
        std::optional<CookieTime> Expiry;
        bool Secure = false;
        std::uint64_t Created = 0; // order of first storing; a replaced cookie keeps its place
    };
    struct DomainGroup {
        std::string Domain;
        std::vector<Cookie> Cookies;
        bool PublicSuffix = false; // the domain is a public suffix: its cookies go to that host alone
    };
    // True when a Secure cookie of the store has the name of 'cookie' (to be stored for 'domain')
    // and 'domain', or a domain that fits 'domain' or that 'domain' fits and a path that holds the
    // cookie's path.
    bool ShadowsSecure(const Cookie& cookie, std::string_view domain) const;
    // Drops the oldest cookie of the store.
    void DropOldest();

    std::vector<DomainGroup> groups_; // oldest first
    std::uint64_t nextCreated_ = 0;
};

} // namespace tw::net
