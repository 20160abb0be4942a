// The search run's page request over the client: the host's events run while it waits, and a
// host that asks to stop ends the fetch with RunStopped.
#include "search/page/HttpFetcher.hpp"

#include "alerts/PushSender.hpp"
#include "net/CodedBodies.hpp"
#include "net/NetTestSupport.hpp"
#include "net/ScriptedServer.hpp"
#include "net/StatusError.hpp"
#include "search/FakeHost.hpp"
#include "search/SearchRun.hpp"

#include <gtest/gtest.h>

#include <type_traits>

namespace tw {
namespace {

TEST(HttpFetcher, FetchesAndStopsWhenTheHostAsks) {
    using tw::testing::Raw;
    using Then = tw::testing::Reply::Then;
    tw::testing::ScriptedServer server({tw::testing::Ok("page"), Raw("HTTP/1.1 200 OK\r\n", Then::Stall)});
    net::HttpClient client(tw::testing::TestLimits(), nullptr, CodePage::Utf8());
    tw::testing::FakeHost host;
    HttpFetcher fetcher(client, host);
    EXPECT_EQ(fetcher.Fetch(server.Base() + "/a.html"), "page");
    host.stopAfterEvents = host.eventsLetThrough + 3;
    EXPECT_THROW(fetcher.Fetch(server.Base() + "/b.html"), RunStopped);
    EXPECT_GE(host.eventsLetThrough, 3);
    EXPECT_FALSE(client.IsConnected());
}

// A window makes a fetcher for every run and hands each the buffer it keeps: every run's pages
// land in that one buffer.
TEST(HttpFetcher, RunsReceiveIntoTheBufferTheyAreGiven) {
    tw::testing::ScriptedServer server({tw::testing::Ok("first page"), tw::testing::Ok("second")});
    net::HttpClient client(tw::testing::TestLimits(), nullptr, CodePage::Utf8());
    tw::testing::FakeHost host;
    std::string kept;
    for (const char* page : {"first page", "second"}) {
        HttpFetcher fetcher(client, host, {}, &kept);
        ASSERT_EQ(&fetcher.PageBuffer(), &kept);
        fetcher.FetchInto(server.Base() + "/", fetcher.PageBuffer());
        EXPECT_EQ(kept, page);
    }
    HttpFetcher own(client, host);
    EXPECT_NE(&own.PageBuffer(), &kept);
}

// The profile's page switches reach the client: a compressed page is read decoded, and an
// unchanged one comes again from the kept page.
TEST(HttpFetcher, PageSwitchesReachTheClient) {
    using tw::testing::Ok;
    tw::testing::ScriptedServer server({Ok(tw::testing::Gzipped("page"), "Content-Encoding: gzip\r\nETag: \"1\"\r\n"),
                                        tw::testing::Status("HTTP/1.1 304 Not Modified")});
    net::HttpClient client(tw::testing::TestLimits(), nullptr, CodePage::Utf8());
    tw::testing::FakeHost host;
    SiteOptions options;
    options.Compress = 1;
    options.Conditional = 1;
    HttpFetcher fetcher(client, host, options);
    EXPECT_EQ(fetcher.Fetch(server.Base() + "/"), "page");
    EXPECT_EQ(fetcher.Fetch(server.Base() + "/"), "page");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].Bytes.find("\r\nAccept-Encoding: gzip, deflate\r\n"), std::string::npos);
    EXPECT_NE(requests[1].Bytes.find("\r\nIf-None-Match: \"1\"\r\n"), std::string::npos);
}

// A site that compresses although nobody asked: the run reads the decoded page and can tell.
TEST(HttpFetcher, TellsOfAPageCompressedUnasked) {
    using tw::testing::Ok;
    tw::testing::ScriptedServer server({Ok(tw::testing::Gzipped("page"), "Content-Encoding: gzip\r\n"), Ok("plain")});
    net::HttpClient client(tw::testing::TestLimits(), nullptr, CodePage::Utf8());
    tw::testing::FakeHost host;
    HttpFetcher fetcher(client, host);
    EXPECT_EQ(fetcher.Fetch(server.Base() + "/"), "page");
    EXPECT_TRUE(fetcher.LastCompressedUnasked());
    EXPECT_EQ(fetcher.Fetch(server.Base() + "/"), "plain");
    EXPECT_FALSE(fetcher.LastCompressedUnasked());
}

// The profile's proxy reaches the client: the page request goes to the proxy in absolute form.
TEST(HttpFetcher, TheProfilesProxyCarriesThePageRequest) {
    tw::testing::ScriptedServer proxy({tw::testing::Ok("page")});
    net::HttpClient client(tw::testing::TestLimits(), nullptr, CodePage::Utf8());
    tw::testing::FakeHost host;
    SiteOptions options;
    options.Proxy = "http://127.0.0.1:" + std::to_string(proxy.Port());
    HttpFetcher fetcher(client, host, options);
    EXPECT_EQ(fetcher.Fetch("http://shop.example/list.html"), "page");
    ASSERT_EQ(proxy.Requests().size(), 1u);
    EXPECT_TRUE(proxy.Requests()[0].Bytes.starts_with("GET http://shop.example:80/list.html HTTP/1.1\r\n"));
}

// A guarded site's request details. 'script' answers in turn; the request lines (and a POST's
// body) the server saw are compared.
std::vector<std::string> Seen(const tw::testing::ScriptedServer& server) {
    std::vector<std::string> seen;
    for (const auto& request : server.Requests()) {
        const std::string& bytes = request.Bytes;
        const std::string body = bytes.substr(bytes.find("\r\n\r\n") + 4);
        seen.push_back(bytes.substr(0, bytes.find(" HTTP/1.1")) + (body.empty() ? "" : " " + body));
    }
    return seen;
}

// The window makes a fetcher for every run and keeps the warm-up it fetched: only its first run
// fetches the warm-up page. A page refused with 401 or 403 has the warm-up fetched again and is
// asked for once more; another error status, or a second refusal, is the fetch's failure.
TEST(HttpFetcher, TheWarmUpPageFirstAndAgainWhenAPageIsRefused) {
    using tw::testing::Ok;
    using tw::testing::Status;
    const auto refused = [](const char* status) {
        return Status(status, "Content-Type: application/json\r\n", "{\"msg\":\"请先访问首页\"}");
    };
    tw::testing::ScriptedServer server({
        Ok("home", "Set-Cookie: sid=1\r\n"), Ok("run 1"),                                       // run 1: warm-up, page
        Ok("run 2"),                                                                            // run 2: the page alone
        refused("HTTP/1.1 401 Unauthorized"), Ok("home", "Set-Cookie: sid=2\r\n"), Ok("run 3"), // run 3
        refused("HTTP/1.1 403 Forbidden"), Ok("home"), refused("HTTP/1.1 403 Forbidden"),       // run 4: refused twice
        Status("HTTP/1.1 404 Not Found"), // run 5: not asked again
    });
    net::HttpClient client(tw::testing::TestLimits(), nullptr, CodePage::Utf8());
    tw::testing::FakeHost host;
    SiteOptions options;
    options.WarmUp = server.Base() + "/";
    std::string pages, warmedUp;
    const std::string page = server.Base() + "/api";
    const auto run = [&] {
        HttpFetcher fetcher(client, host, options, &pages, &warmedUp);
        fetcher.FetchPage(PageRequest{page, nullptr, options.WarmUp}, fetcher.PageBuffer());
        return pages;
    };
    EXPECT_EQ(run(), "run 1");
    EXPECT_EQ(run(), "run 2");
    EXPECT_EQ(run(), "run 3");
    try {
        run();
        ADD_FAILURE() << "a page refused twice was read";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "HTTP/1.1 403 Forbidden\r\n请先访问首页");
    }
    EXPECT_THROW(run(), net::StatusError);
    EXPECT_EQ(Seen(server), (std::vector<std::string>{"GET /", "GET /api", "GET /api", "GET /api", "GET /", "GET /api",
                                                      "GET /api", "GET /", "GET /api", "GET /api"}));
    EXPECT_NE(server.Requests()[5].Bytes.find("\r\nCookie: sid=2\r\n"), std::string::npos);
}

// A warm-up that fails is named; the page is not asked for. A refused header fails before any
// request. The push after the pages carries none of the profile's headers.
TEST(HttpFetcher, AFailedWarmUpARefusedHeaderAndThePush) {
    tw::testing::ScriptedServer server({tw::testing::Status("HTTP/1.1 500 Internal Server Error"),
                                        tw::testing::Ok("page"), tw::testing::Ok("pushed")});
    net::HttpClient client(tw::testing::TestLimits(), nullptr, CodePage::Utf8());
    tw::testing::FakeHost host;
    SiteOptions options;
    options.WarmUp = server.Base() + "/home";
    options.Headers = {{"X-Requested-With", "XMLHttpRequest"}};
    HttpFetcher fetcher(client, host, options);
    const std::string page = server.Base() + "/api";
    try {
        fetcher.FetchPage(PageRequest{page, nullptr, options.WarmUp}, fetcher.PageBuffer());
        ADD_FAILURE() << "no failure";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "The warm-up page " + options.WarmUp + " failed: HTTP/1.1 500 Internal Server Error");
    }
    const std::string body = "to=%E4%B8%8A%E6%B5%B7";
    fetcher.FetchPage(PageRequest{page, &body, {}}, fetcher.PageBuffer());
    EXPECT_EQ(fetcher.PageBuffer(), "page");
    EXPECT_EQ(SendPush(client, {}, PushRequest{false, server.Base() + "/push", "", ""}).Outcome,
              PushOutcome::Result::Sent);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(Seen(server), (std::vector<std::string>{"GET /home", "POST /api " + body, "GET /push"}));
    EXPECT_NE(requests[1].Bytes.find("Content-Type: application/x-www-form-urlencoded\r\n"), std::string::npos);
    EXPECT_NE(requests[1].Bytes.find("\r\nX-Requested-With: XMLHttpRequest\r\n"), std::string::npos);
    EXPECT_EQ(requests[2].Bytes.find("X-Requested-With"), std::string::npos);

    options.Headers.push_back({"Host", "elsewhere"});
    HttpFetcher refusing(client, host, options);
    try {
        refusing.Fetch(page);
        ADD_FAILURE() << "no failure";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "[headers] Host: the program sets this header itself");
    }
    EXPECT_EQ(server.Requests().size(), 3u);
}

// A stop is no error: no handler of errors can report or swallow it.
static_assert(!std::is_base_of_v<std::exception, RunStopped> && !std::is_base_of_v<Error, RunStopped>);
static_assert(!std::is_base_of_v<std::exception, net::FetchStopped> && !std::is_base_of_v<Error, net::FetchStopped>);

TEST(HttpFetcher, AStopPassesHandlersOfErrors) {
    tw::testing::ScriptedServer server({tw::testing::Raw("HTTP/1.1 200 OK\r\n", tw::testing::Reply::Then::Stall)});
    net::HttpClient client(tw::testing::TestLimits(), nullptr, CodePage::Utf8());
    tw::testing::FakeHost host;
    host.stopAfterEvents = 1;
    HttpFetcher fetcher(client, host);
    bool stopped = false;
    try {
        try {
            fetcher.Fetch(server.Base() + "/");
        } catch (const std::exception&) {
            ADD_FAILURE() << "a stop was caught as an error";
        }
    } catch (const RunStopped&) {
        stopped = true;
    }
    EXPECT_TRUE(stopped);
}

} // namespace
} // namespace tw
