#include "net/Request.hpp"

#include <gtest/gtest.h>

namespace tw::net {
namespace {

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

} // namespace
} // namespace tw::net
