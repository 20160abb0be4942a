// The client through a scripted proxy on 127.0.0.1: plain requests in absolute form with the
// proxy's credentials, one connection to the proxy for every site, a refused tunnel, and the
// proxy's failures named as the proxy's (TlsTest.cpp has https through a working tunnel).
#include "net/HttpClient.hpp"

#include "NetTestSupport.hpp"
#include "ScriptedServer.hpp"
#include "net/Request.hpp"

#include <gtest/gtest.h>

namespace tw::net {
namespace {

using tw::testing::ErrorOf;
using tw::testing::Ok;
using tw::testing::ScriptedServer;
using tw::testing::Status;

std::unique_ptr<HttpClient> MakeClient(const std::string& proxy, bool https = false) {
    auto client = std::make_unique<HttpClient>(tw::testing::TestLimits(), nullptr, CodePage::Utf8());
    client->SetOptions({.Https = https, .UserAgent = ""});
    client->SetProxy(proxy);
    return client;
}

TEST(ProxyClient, PlainRequestsGoInAbsoluteFormWithTheCredentials) {
    ScriptedServer proxy({Ok("page one"), Ok("page two", "Set-Cookie: c=1\r\n"), Ok("page three")});
    const std::string name = "127.0.0.1:" + std::to_string(proxy.Port());
    auto client = MakeClient("http://user:pw@" + name);
    EXPECT_EQ(client->Get("http://shop.example/list.html?p=1"), "page one");
    EXPECT_EQ(client->Get("http://other.example:8080/b.html"), "page two");
    EXPECT_EQ(client->Post("http://other.example:8080/push", "x=1", "text/plain"), "page three");
    const auto requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].Bytes, "GET http://shop.example:80/list.html?p=1 HTTP/1.1\r\n"
                                 "Host: shop.example\r\n"
                                 "Accept: text/html, */*\r\n"
                                 "Accept-Charset: UTF-8\r\n"
                                 "Accept-Encoding: identity\r\n"
                                 "User-Agent: " +
                                     std::string(kUserAgentValue) +
                                     "\r\n"
                                     "Proxy-Authorization: Basic dXNlcjpwdw==\r\n\r\n");
    EXPECT_TRUE(requests[1].Bytes.starts_with("GET http://other.example:8080/b.html HTTP/1.1\r\nHost: "
                                              "other.example:8080\r\n"));
    // The site's cookie goes to the site, the body after the proxy's credentials.
    EXPECT_TRUE(requests[2].Bytes.starts_with("POST http://other.example:8080/push HTTP/1.1\r\n"));
    EXPECT_NE(requests[2].Bytes.find("\r\nCookie: c=1\r\n"), std::string::npos);
    EXPECT_TRUE(requests[2].Bytes.ends_with("\r\nProxy-Authorization: Basic dXNlcjpwdw==\r\n\r\nx=1"));
    for (const auto& request : requests)
        EXPECT_EQ(request.Connection, 1); // one connection to the proxy carries every site
}

TEST(ProxyClient, TheProxysFailuresAreNamedAsTheProxys) {
    const std::string dead = "127.0.0.1:" + std::to_string(tw::testing::UnusedPort());
    struct Row {
        const char* name;
        std::vector<tw::testing::Reply> replies;
        std::string address;
        std::string message; // "{}" stands for the proxy's host and port
        std::string request; // the start of what the proxy saw
    };
    const std::vector<Row> rows = {
        {"credentials asked for",
         {Status("HTTP/1.1 407 Proxy Authentication Required", "Proxy-Authenticate: Basic realm=\"p\"\r\n")},
         "http://shop.example/",
         "Proxy {} asks for credentials: HTTP/1.1 407 Proxy Authentication Required",
         "GET http://shop.example:80/ HTTP/1.1\r\n"},
        {"a tunnel refused",
         {Status("HTTP/1.1 403 Forbidden")},
         "https://shop.example/list.html",
         "Proxy {} refused the tunnel to shop.example:443: HTTP/1.1 403 Forbidden",
         "CONNECT shop.example:443 HTTP/1.1\r\nHost: shop.example:443\r\nProxy-Authorization: Basic dTpw\r\n\r\n"},
        {"a tunnel closed unanswered",
         {tw::testing::Raw("", tw::testing::Reply::Then::Close)},
         "https://shop.example/",
         "Proxy {} failed to open a tunnel to shop.example:443: Connection Closed Gracefully.",
         "CONNECT shop.example:443 HTTP/1.1\r\n"},
        {"a site's own error status stays the site's",
         {Status("HTTP/1.1 404 Not Found")},
         "http://shop.example/",
         "HTTP/1.1 404 Not Found",
         "GET http://shop.example:80/ HTTP/1.1\r\n"},
    };
    for (const auto& row : rows) {
        ScriptedServer proxy(row.replies);
        const std::string name = "127.0.0.1:" + std::to_string(proxy.Port());
        auto client = MakeClient("http://u:p@" + name, true);
        std::string message = row.message;
        if (const auto at = message.find("{}"); at != std::string::npos)
            message.replace(at, 2, name);
        EXPECT_EQ(ErrorOf([&] { client->Get(row.address); }), message) << row.name;
        const auto requests = proxy.Requests();
        ASSERT_EQ(requests.size(), 1u) << row.name;
        EXPECT_TRUE(requests[0].Bytes.starts_with(row.request)) << row.name << ": " << requests[0].Bytes;
    }
    auto client = MakeClient("http://u:secret@" + dead);
    EXPECT_EQ(ErrorOf([&] { client->Get("http://shop.example/"); }),
              "Proxy " + dead + " cannot be reached: Socket Error # 10061\r\nConnection refused.");
    client->SetProxy("ftp://u:secret@" + dead);
    EXPECT_EQ(ErrorOf([&] { client->Get("http://shop.example/"); }), "Invalid proxy setting: ftp://" + dead);
}

} // namespace
} // namespace tw::net
