#pragma once
// Reading a page address or a redirect target into what a request needs: host, port and request
// target. Nothing in an address is encoded or decoded: its bytes go out as they are (code-page
// city names, spaces, percent escapes), except CR and LF, which would split the request and are
// sent as %0D and %0A. Tested by AddressTest.cpp.
#include "text/CodePage.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tw::net {

inline constexpr std::uint16_t kDefaultHttpPort = 80;
inline constexpr std::uint16_t kDefaultHttpsPort = 443;

struct Address {
    std::string Scheme; // as written, e.g. "http"
    std::string Host;   // as written, without user information and port; IPv6 literals keep "[]"
    std::uint16_t Port = kDefaultHttpPort;
    std::string Target; // path and query as sent in the request line; never empty

    // The path up to and including its last "/" before the query: the base of relative addresses.
    std::string DirectoryPath() const;
    // The value of the "Host" header: the host, and ":port" when the port is not the scheme's
    // default (443 for "https", 80 for any other).
    std::string HostHeader() const;
    // True for the scheme "https" (any letter case): the address is fetched over TLS.
    bool IsHttps() const;
};

// Which bytes of the user's code page begin a double-byte character. UTF-8 and single-byte code
// pages have none.
using LeadByteTable = std::array<bool, 256>;
LeadByteTable LeadBytesOf(const CodePage& codePage);

// Every "\" becomes "/", except a byte that is the second byte of a double-byte character.
std::string SlashBackslashes(std::string_view text, const LeadByteTable& leadBytes);

// Reads 'text' against 'current', the address most recently requested (none at program start).
//  - "://" makes an address absolute: scheme before it; the authority up to the next "/", "?" or
//    "#"; user information up to the last "@" of the authority is dropped and never sent; the port
//    after ":" (80 for "http" when none is written).
//  - Otherwise the address is relative: scheme, host and port stay; a path starting with "/"
//    replaces the current path, any other is appended to the current directory path; each ".."
//    segment removes the directory before it.
//  - The fragment (from "#") is never sent.
// 'httpsAllowed' (the site profile's https switch) admits the scheme "https", whose port is 443
// when none is written. Without it an "https" address (any letter case) throws Error "IOHandler
// value is not valid". Throws "Unknown
// Protocol" for a relative address without 'current' or another scheme with no port written and
// no 'current', "'<text>' is not a valid integer value" for a port that is not a decimal number
// and SocketError 10049 for a port outside 1..65535.
Address ReadAddress(std::string_view text, const Address* current, const LeadByteTable& leadBytes,
                    bool httpsAllowed = false);

} // namespace tw::net
