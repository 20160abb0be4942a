/*
 * Compares whole requests as text, so a missing, added or reordered byte fails the test. In each
 * case ReadAddress turns a URL into an Address, and BuildRequest or BuildPostRequest joins it with
 * a cookie, an agent and optional profile headers. No connection is opened, and the lead byte
 * table stays empty throughout.
 */
#include "net/Request.hpp"

#include <gtest/gtest.h>

namespace tw::net {
namespace {

// The query stays in the request line while the fragment "#x" is dropped, and the host keeps its
// capital letter. An empty cookie gives no Cookie line at all.
TEST(BuildRequest, HeadersInOrderAndNothingElse) {
    const LeadByteTable none{};
    EXPECT_EQ(
        BuildRequest(ReadAddress("http://Site.example/list?c=1#x", nullptr, none), ""),
        "GET /list?c=1 HTTP/1.1\r\n"
        "Host: Site.example\r\n"
        "Accept: text/html, */*\r\n"
        "Accept-Charset: UTF-8\r\n"
        "Accept-Encoding: identity\r\n"
        "User-Agent: Mozilla/5.0 (Windows; U; Windows NT 5.1; zh-CN; rv:1.8.1.1) Gecko/20061204 Firefox/2.0.0.1\r\n"
        "\r\n");
    // A cookie of over 2000 bytes with commas, blanks and quotes must come out as one unfolded
    // line, byte for byte. The port appears in Host here because 8080 is part of the address.
    const std::string longCookie = "a=1; b=" + std::string(2000, 'v') + ", w; c=\"x y\"";
    EXPECT_EQ(
        BuildRequest(ReadAddress("http://h:8080/", nullptr, none), longCookie),
        "GET / HTTP/1.1\r\n"
        "Host: h:8080\r\n"
        "Accept: text/html, */*\r\n"
        "Accept-Charset: UTF-8\r\n"
        "Accept-Encoding: identity\r\n"
        "User-Agent: Mozilla/5.0 (Windows; U; Windows NT 5.1; zh-CN; rv:1.8.1.1) Gecko/20061204 Firefox/2.0.0.1\r\n"
        "Cookie: " +
            longCookie +
            "\r\n"
            "\r\n");
}

TEST(BuildRequest, PostCarriesItsTypeAndLengthAndTheTypeCannotSplitTheHead) {
    const LeadByteTable none{};
    const Address address = ReadAddress("http://push.example/send", nullptr, none);
    const std::string head = "POST /send HTTP/1.1\r\n"
                             "Host: push.example\r\n"
                             "Accept: text/html, */*\r\n"
                             "Accept-Charset: UTF-8\r\n"
                             "Accept-Encoding: identity\r\n"
                             "User-Agent: agent\r\n";
    // Content-Length counts bytes, not characters: two characters of three UTF-8 bytes each plus
    // CR LF make 8.
    EXPECT_EQ(BuildPostRequest(address, "", "agent", {"text/plain; charset=utf-8", "有票\r\n"}),
              head + "Content-Type: text/plain; charset=utf-8\r\nContent-Length: 8\r\n\r\n有票\r\n");
    // Only the CR LF is taken out of the type, so the rest stays within the one header's value. An
    // empty body still announces its length, 0.
    EXPECT_EQ(BuildPostRequest(address, "", "agent", {"text/plain\r\nX-Injected: 1", ""}),
              head + "Content-Type: text/plainX-Injected: 1\r\nContent-Length: 0\r\n\r\n");
}

// The site profile's own headers follow the fixed ones (after a POST's type and length), in their
// order and letter case; "Accept" and "Accept-Charset" of the profile replace the fixed values in
// place; a header that could split the head is left out.
TEST(BuildRequest, TheProfilesHeadersAfterTheFixedOnes) {
    const LeadByteTable none{};
    const Address address = ReadAddress("http://h/api", nullptr, none);
    // The lower-case "accept" must still replace the fixed value. "Bad Name" falls out for the
    // blank in its name and "X-Split" for the line break in its value, while the tab inside the
    // Referer value is allowed.
    const std::vector<ExtraHeader> headers{{"X-Requested-With", "XMLHttpRequest"},
                                           {"accept", "application/json"},
                                           {"Bad Name", "dropped"},
                                           {"X-Split", "a\r\nInjected: 1"},
                                           {"Referer", "http://h/\tpage"}};
    GetExtras extras;
    extras.Headers = headers;
    const std::string fixed = "Host: h\r\nAccept: application/json\r\nAccept-Charset: UTF-8\r\n"
                              "Accept-Encoding: identity\r\nUser-Agent: me\r\nCookie: sid=1\r\n";
    const std::string own = "X-Requested-With: XMLHttpRequest\r\nReferer: http://h/\tpage\r\n";
    EXPECT_EQ(BuildRequest(address, "sid=1", "me", extras), "GET /api HTTP/1.1\r\n" + fixed + own + "\r\n");
    EXPECT_EQ(BuildPostRequest(address, "sid=1", "me", {"application/x-www-form-urlencoded", "a=1"}, extras),
              "POST /api HTTP/1.1\r\n" + fixed +
                  "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 3\r\n" + own + "\r\na=1");
    // Without profile headers a POST is as it always was.
    EXPECT_EQ(BuildPostRequest(address, "", "me", {"t", "b"}, GetExtras{}),
              BuildPostRequest(address, "", "me", {"t", "b"}));
}

} // namespace
} // namespace tw::net
