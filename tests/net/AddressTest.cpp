/*
 * Checks how an address text, alone or relative to a current address, is split into host, port,
 * request target and directory. The tables run ReadAddress row by row: a row with a current
 * address first reads that one, then passes it as the base of the second call. The lead-byte table
 * tells which backslashes are separators and which are the second half of a double-byte character.
 * The last argument of ReadAddress lets https through; without it such an address fails.
 */
#include "net/Address.hpp"

#include "NetTestSupport.hpp"

#include <gtest/gtest.h>

namespace tw::net {
namespace {

using tw::testing::ErrorOf;

// Value-initialized, so no byte counts as a lead byte; the UTF-8 code page must give the same
// table.
const LeadByteTable kNoLeadBytes{};

TEST(ReadAddress, Table) {
    struct Row {
        const char* current; // "" for none
        std::string text;
        std::string host;
        std::uint16_t port;
        std::string target;
        std::string directory;
    };
    const Row rows[] = {
        {"", "http://Example.COM/a/b.html?x=1/2#f", "Example.COM", 80, "/a/b.html?x=1/2", "/a/"},
        {"", "HTTP://h:8080", "h", 8080, "/", "/"},
        {"", "http://h:080/x", "h", 80, "/x", "/"},
        {"", "http://h:/x", "h", 80, "/x", "/"},
        {"", "http://user:pass@h:81/x", "h", 81, "/x", "/"},
        {"", "http://a@b@h/x", "h", 80, "/x", "/"},
        {"", "http://h?q=/x", "h", 80, "/?q=/x", "/"},
        {"", "http://[::1]:8080/x", "[::1]", 8080, "/x", "/"},
        {"", "http://h/a/../b", "h", 80, "/a/../b", "/a/../"},
        {"", "http:\\\\h\\dir\\f.html", "h", 80, "/dir/f.html", "/dir/"},
        {"http://h:81/a/b/c.html?q=1", "d.html", "h", 81, "/a/b/d.html", "/a/b/"},
        {"http://h:81/a/b/c.html", "/root.html?x", "h", 81, "/root.html?x", "/"},
        {"http://h:81/a/b/c.html", "../d.html", "h", 81, "/a/d.html", "/a/"},
        {"http://h:81/a/b/c.html", "../../../../d.html", "h", 81, "/d.html", "/"},
        {"http://h:81/a/b/c.html", "..", "h", 81, "/a/", "/a/"},
        {"http://h:81/a/b/c.html", "x/../y/", "h", 81, "/a/b/y/", "/a/b/y/"},
        {"http://h:81/a/b/c.html", "?x=../1", "h", 81, "/a/b/?x=../1", "/a/b/"},
        {"http://h:81/a/b/c.html", "#only", "h", 81, "/a/b/", "/a/b/"},
        {"http://h:81/a/b/c.html", "./e.html", "h", 81, "/a/b/./e.html", "/a/b/./"},
        {"http://h:81/a/b/c.html", "sub\\e.html", "h", 81, "/a/b/sub/e.html", "/a/b/sub/"},
        {"http://h:81/a/", "ftp://g/file", "g", 81, "/file", "/"},
        {"http://h:81/a/", "gopher://g:70/", "g", 70, "/", "/"},
    };
    for (const auto& row : rows) {
        std::optional<Address> current;
        // An empty text stands for no current address, which ReadAddress takes as a null pointer.
        if (*row.current)
            current = ReadAddress(row.current, nullptr, kNoLeadBytes);
        const Address a = ReadAddress(row.text, current ? &*current : nullptr, kNoLeadBytes);
        EXPECT_EQ(a.Host, row.host) << row.text;
        EXPECT_EQ(a.Port, row.port) << row.text;
        EXPECT_EQ(a.Target, row.target) << row.text;
        EXPECT_EQ(a.DirectoryPath(), row.directory) << row.text;
    }
}

// The https refusal comes with or without a current address and whatever the port. A page name or
// another scheme fails only for want of a current address. Ports fail in two ways: text that is no
// number, or a negative one, is an invalid integer, while 0 and 65536 are numbers that no socket
// can use.
TEST(ReadAddress, Failures) {
    const Address current = ReadAddress("http://h/", nullptr, kNoLeadBytes);
    struct Row {
        std::string text;
        bool withCurrent;
        std::string error;
    };
    const Row rows[] = {
        {"https://h/", true, "IOHandler value is not valid"},
        {"HtTpS://h:80/", false, "IOHandler value is not valid"},
        {"page.html", false, "Unknown Protocol"},
        {"ftp://h/file", false, "Unknown Protocol"},
        {"http://h:x/", true, "'x' is not a valid integer value"},
        {"http://h:-1/", true, "'-1' is not a valid integer value"},
        {"http://h:0/", true, "Socket Error # 10049\r\nCannot assign requested address."},
        {"http://h:65536/", true, "Socket Error # 10049\r\nCannot assign requested address."},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ErrorOf([&] { ReadAddress(row.text, row.withCurrent ? &current : nullptr, kNoLeadBytes); }),
                  row.error)
            << row.text;
}

TEST(ReadAddress, BackslashInsideADoubleByteCharacterStays) {
    const LeadByteTable gbk = LeadBytesOf(CodePage::Gbk());
    // Runs through all 256 bytes, so both ends of the GBK lead range, 0x81 and 0xFE, are checked
    // together with their neighbours.
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(gbk[static_cast<std::size_t>(b)], b >= 0x81 && b <= 0xFE) << b;
    EXPECT_EQ(LeadBytesOf(CodePage::Utf8()), kNoLeadBytes);
    // "\x81\x5C" is one GBK character whose second byte is "\"; "\x81\x81" is another, so the "\"
    // after it is a real one.
    EXPECT_EQ(SlashBackslashes("q=\x81\\\\\x81\x81\\", gbk), "q=\x81\\/\x81\x81/");
    // Without lead bytes the same text loses all three backslashes, the one inside the character
    // too.
    EXPECT_EQ(SlashBackslashes("q=\x81\\\\\x81\x81\\", kNoLeadBytes), "q=\x81//\x81\x81/");
    // ReadAddress has to hand the table on: here the backslash is the second half of a character
    // in the query and must reach the server unchanged.
    EXPECT_EQ(ReadAddress("http://h/q?c=\x81\\", nullptr, gbk).Target, "/q?c=\x81\\");
}

// The port is left out when it is 80, even if it was written, and the host keeps its letter case.
TEST(Address, HostHeader) {
    EXPECT_EQ(ReadAddress("http://Host.example/", nullptr, kNoLeadBytes).HostHeader(), "Host.example");
    EXPECT_EQ(ReadAddress("http://h:80/", nullptr, kNoLeadBytes).HostHeader(), "h");
    EXPECT_EQ(ReadAddress("http://h:8080/", nullptr, kNoLeadBytes).HostHeader(), "h:8080");
}

} // namespace
} // namespace tw::net

namespace tw::net {
namespace {

// With the profile's https switch: port 443 unless written, Host without ":443", relative
// addresses keep the scheme, and "http" stays as it was.
TEST(ReadAddress, HttpsWhenAllowed) {
    struct Row {
        const char* current; // "" for none
        std::string text;
        std::uint16_t port;
        bool https;
        std::string hostHeader;
    } rows[] = {
        {"", "https://Site.example/a", 443, true, "Site.example"},
        {"", "HTTPS://h:443/", 443, true, "h"},
        {"", "https://h:8443/", 8443, true, "h:8443"},
        {"", "https://h:80/", 80, true, "h:80"},
        {"", "http://h/", 80, false, "h"},
        {"https://h:8443/a/b.html", "c.html", 8443, true, "h:8443"},
        {"https://h/a/", "http://h/b", 80, false, "h"},
        {"http://h:81/a/", "https://g/", 443, true, "g"},
    };
    for (const auto& row : rows) {
        std::optional<Address> current;
        if (*row.current)
            current = ReadAddress(row.current, nullptr, kNoLeadBytes, true);
        const Address a = ReadAddress(row.text, current ? &*current : nullptr, kNoLeadBytes, true);
        EXPECT_EQ(a.Port, row.port) << row.text;
        EXPECT_EQ(a.IsHttps(), row.https) << row.text;
        EXPECT_EQ(a.HostHeader(), row.hostHeader) << row.text;
    }
}

} // namespace
} // namespace tw::net
