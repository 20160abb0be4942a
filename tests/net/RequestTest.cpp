/*
 * Builds GET and POST requests and compares them with their full expected text, so that a header
 * added, lost, moved or spelled differently fails the test. Each address is first read by
 * ReadAddress and then handed to the builder along with the cookie text. The POST cases also pass
 * a user agent, a content type and a body.
 */
#include "net/Request.hpp"

#include <gtest/gtest.h>

namespace tw::net {
namespace {

TEST(BuildRequest, HeadersInOrderAndNothingElse) {
    const LeadByteTable none{};
    // The fragment "#x" is not sent, the host keeps its capital letter, and an empty cookie text
    // gives no Cookie line. Port 80 is left out of Host, while the 8080 of the next case is
    // written.
    EXPECT_EQ(
        BuildRequest(ReadAddress("http://Site.example/list?c=1#x", nullptr, none), ""),
        "GET /list?c=1 HTTP/1.1\r\n"
        "Host: Site.example\r\n"
        "Accept: text/html, */*\r\n"
        "Accept-Charset: UTF-8\r\n"
        "Accept-Encoding: identity\r\n"
        "User-Agent: Mozilla/5.0 (Windows; U; Windows NT 5.1; zh-CN; rv:1.8.1.1) Gecko/20061204 Firefox/2.0.0.1\r\n"
        "\r\n");
    // Commas, quotes and more than 2000 characters must pass through unchanged on a single Cookie
    // line.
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
    // The length counts bytes, not characters: two characters of 3 UTF-8 bytes each, plus CR LF,
    // make 8.
    EXPECT_EQ(BuildPostRequest(address, "", "agent", {"text/plain; charset=utf-8", "有票\r\n"}),
              head + "Content-Type: text/plain; charset=utf-8\r\nContent-Length: 8\r\n\r\n有票\r\n");
    // CR and LF are taken out of the type, so the text after them stays in the value and starts no
    // header of its own. An empty body still announces its length of 0.
    EXPECT_EQ(BuildPostRequest(address, "", "agent", {"text/plain\r\nX-Injected: 1", ""}),
              head + "Content-Type: text/plainX-Injected: 1\r\nContent-Length: 0\r\n\r\n");
}

} // namespace
} // namespace tw::net
