// The search run's page request over the client: the host's events run while it waits, and a
// host that asks to stop ends the fetch with RunStopped.
#include "search/HttpFetcher.hpp"

#include "../search/FakeHost.hpp"
#include "NetTestSupport.hpp"
#include "ScriptedServer.hpp"
#include "search/SearchRun.hpp"

#include <gtest/gtest.h>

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

} // namespace
} // namespace tw
