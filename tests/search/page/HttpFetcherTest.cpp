// The search run's page request over the client: the host's events run while it waits, and a
// host that asks to stop ends the fetch with RunStopped.
#include "search/page/HttpFetcher.hpp"

#include "net/CodedBodies.hpp"
#include "net/NetTestSupport.hpp"
#include "net/ScriptedServer.hpp"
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
