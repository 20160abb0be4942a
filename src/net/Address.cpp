/*
 * Splits the text of an address into scheme, host, port and request target, filling in from the
 * current address what a relative one leaves out. ReadAddress drives it: backslashes are turned
 * into slashes first, then the fragment is cut off, and the presence of "://" chooses between the
 * absolute and the relative branch. Both branches end by escaping line breaks in the target. The
 * lead-byte table is computed separately from the code page and passed in, so that one table can
 * serve many addresses.
 */
#include "net/Address.hpp"

#include "net/SocketError.hpp"
#include "text/Error.hpp"

#include <cerrno>
#include <vector>

namespace tw::net {
namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// All characters are checked before any is counted, so "99999x" is reported as not an integer and
// not as out of range.
std::uint16_t ReadPort(std::string_view text) {
    for (char c : text)
        if (c < '0' || c > '9')
            throw Error("'" + std::string(text) + "' is not a valid integer value");
    unsigned long value = 0;
    for (char c : text) {
        value = value * 10 + static_cast<unsigned long>(c - '0');
        // Stopping at the first value above 65535 keeps a long row of digits from overflowing.
        if (value > 65535)
            break;
    }
    if (value < 1 || value > 65535)
        throw SocketErrorFromCode(kWsaAddressNotAvailable, "");
    return static_cast<std::uint16_t>(value);
}

// Removes each ".." segment of 'path' (the part before the query) together with the directory
// before it; a ".." at the root is dropped. Other segments stay as written.
std::string RemoveDotDotSegments(std::string_view path) {
    // Serves as a stack of the directories kept so far: "/a/b/../c" pushes a and b, drops b at
    // "..", pushes c and gives "/a/c".
    std::vector<std::string_view> segments;
    bool endsInDirectory = false;
    std::size_t start = 1; // 'path' begins with "/"
    // The comparison includes the size itself, so a path ending in "/" yields one last empty
    // segment. It is kept, and the join below turns it back into the closing slash: "/a/" stays
    // "/a/".
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos)
            slash = path.size();
        const std::string_view segment = path.substr(start, slash - start);
        const bool last = slash == path.size();
        if (segment == "..") {
            if (!segments.empty())
                segments.pop_back();
            // A path that ends in ".." names a directory, so it gets a closing slash: "/a/b/.."
            // becomes "/a/".
            endsInDirectory = last;
        } else if (!last) {
            segments.push_back(segment);
        } else {
            segments.push_back(segment);
            endsInDirectory = false;
        }
        start = slash + 1;
    }
    std::string result;
    for (const auto& segment : segments) {
        result += '/';
        result += segment;
    }
    // The result is empty when every segment was removed, as for "/a/.."; the target must still be
    // "/".
    if (endsInDirectory || result.empty())
        result += '/';
    return result;
}

// CR and LF would end the request line early and let an address write header lines of its own.
std::string EscapeLineBreaks(std::string_view target) {
    std::string out;
    out.reserve(target.size());
    for (char c : target) {
        if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    return out;
}

// Without a "#", find returns npos and substr keeps the whole text.
std::string_view WithoutFragment(std::string_view text) {
    return text.substr(0, text.find('#'));
}

} // namespace

// The query is cut off first, since it may hold slashes of its own: "/a/b.html?x=/y" gives "/a/".
std::string Address::DirectoryPath() const {
    const std::string_view path = std::string_view(Target).substr(0, Target.find('?'));
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string("/") : std::string(path.substr(0, slash + 1));
}

std::string Address::HostHeader() const {
    const std::uint16_t defaultPort = IsHttps() ? kDefaultHttpsPort : kDefaultHttpPort;
    return Port == defaultPort ? Host : Host + ":" + std::to_string(Port);
}

bool Address::IsHttps() const {
    return EqualsIgnoringCase(Scheme, "https");
}

LeadByteTable LeadBytesOf(const CodePage& codePage) {
    LeadByteTable table{};
    // In UTF-8 every byte of a multi-byte character is 0x80 or above, so a backslash byte is
    // always a real backslash.
    if (codePage.IsUtf8())
        return table;
    // A byte begins a double-byte character when it and some second byte decode to one character.
    // Several second bytes are tried, since code pages leave parts of their ranges unassigned.
    constexpr unsigned char kSecondBytes[] = {0x40, 0x5C, 0x80, 0xA1, 0xFE};
    for (int b = 0x80; b <= 0xFF; ++b) {
        for (const unsigned char second : kSecondBytes) {
            const char pair[2] = {static_cast<char>(b), static_cast<char>(second)};
            const std::u16string decoded = codePage.ToUtf16(std::string_view(pair, 2));
            // In a single-byte code page the pair decodes to two characters, so its bytes are
            // never marked. The replacement character stands for a pair that has no meaning.
            if (decoded.size() == 1 && decoded[0] != u'\uFFFD') {
                table[static_cast<std::size_t>(b)] = true;
                break;
            }
        }
    }
    return table;
}

// Some double-byte characters have 0x5C, the code of the backslash, as their second byte;
// replacing it would change the character. 'leadBytes' must belong to the code page of 'text'.
std::string SlashBackslashes(std::string_view text, const LeadByteTable& leadBytes) {
    std::string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto byte = static_cast<unsigned char>(out[i]);
        // A lead byte at the very end has no second byte to skip and is simply kept.
        if (leadBytes[byte] && i + 1 < out.size())
            ++i; // the second byte of a double-byte character stays as it is
        else if (out[i] == '\\')
            out[i] = '/';
    }
    return out;
}

Address ReadAddress(std::string_view text, const Address* current, const LeadByteTable& leadBytes, bool httpsAllowed) {
    const std::string slashed = SlashBackslashes(text, leadBytes);
    const std::string_view address = WithoutFragment(slashed);
    Address result;
    const std::size_t schemeEnd = address.find("://");
    if (schemeEnd == std::string_view::npos) {
        if (!current)
            throw Error("Unknown Protocol");
        result.Scheme = current->Scheme;
        result.Host = current->Host;
        result.Port = current->Port;
        // Without a "?", find gives npos, which min turns into the size, so the query is empty and
        // the path is the whole address.
        const std::string_view query = address.substr(std::min(address.find('?'), address.size()));
        const std::string_view path = address.substr(0, address.size() - query.size());
        const std::string joined =
            !path.empty() && path.front() == '/' ? std::string(path) : current->DirectoryPath() + std::string(path);
        // Only the path is resolved; a ".." in the query stays. With the current target
        // "/a/b/c.html", the address "../d.html?x=1" is joined to "/a/b/../d.html" and gives
        // "/a/d.html?x=1".
        result.Target = EscapeLineBreaks(RemoveDotDotSegments(joined) + std::string(query));
        return result;
    }

    result.Scheme = std::string(address.substr(0, schemeEnd));
    if (result.IsHttps() && !httpsAllowed)
        throw Error("IOHandler value is not valid");
    const std::string_view rest = address.substr(schemeEnd + 3);
    const std::size_t authorityEnd = std::min(rest.find_first_of("/?"), rest.size());
    std::string_view authority = rest.substr(0, authorityEnd);
    // The last "@" is taken, so an "@" inside the user information does not end up in the host.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);

    std::string_view host = authority;
    std::string_view portText;
    bool portWritten = false;
    // Colons inside a bracketed IPv6 literal are not port separators, so the search starts after
    // the "]": in "[::1]:8080" hostEnd is 5, the host "[::1]" and the port text "8080". When the
    // "]" is missing, hostEnd is the full size, no colon is found and everything counts as host.
    const std::size_t hostEnd =
        !authority.empty() && authority.front() == '[' ? std::min(authority.find(']'), authority.size() - 1) + 1 : 0;
    if (const std::size_t colon = authority.find(':', hostEnd); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        portText = authority.substr(colon + 1);
        // A colon with nothing after it, as in "host:", leaves the port unwritten, so the default
        // applies.
        portWritten = !portText.empty();
    }
    result.Host = std::string(host);
    if (portWritten)
        result.Port = ReadPort(portText);
    else if (EqualsIgnoringCase(result.Scheme, "http"))
        result.Port = kDefaultHttpPort;
    else if (result.IsHttps())
        result.Port = kDefaultHttpsPort;
    else if (current)
        result.Port = current->Port;
    else
        throw Error("Unknown Protocol");

    std::string target(rest.substr(authorityEnd));
    if (target.empty() || target.front() != '/')
        target.insert(0, 1, '/');
    result.Target = EscapeLineBreaks(target);
    return result;
}

} // namespace tw::net
