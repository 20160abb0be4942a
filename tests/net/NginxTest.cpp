// The client against a real web server (Debian's nginx): connection reuse, relative redirects,
// missing pages, UTF-8 pages and names, and a search run that fetches its pages live.
#include "net/HttpClient.hpp"

#include "../search/FakeHost.hpp"
#include "NetTestSupport.hpp"
#include "NginxFixture.hpp"
#include "search/SearchRun.hpp"
#include "search/page/HttpFetcher.hpp"

#include <gtest/gtest.h>

namespace tw::net {
namespace {

using tw::testing::ErrorOf;
using tw::testing::NginxServer;

const std::string kUtf8Page = "<html><meta charset=\"utf-8\"><body>\n"
                              "<li>北京 → 上海 G1 ¥553.0 ✓</li>\n"
                              "</body></html>\n";

class NginxTest : public ::testing::Test {
protected:
    // GTEST_SKIP returns from SetUp and the test body is not run, so no test sees a null server_.
    void SetUp() override {
        if (!NginxServer::Available())
            GTEST_SKIP() << "nginx is not installed (scripts/install-deps.sh installs nginx-light)";
        // No file old.html is served, so that path is answered by the location rule alone. The
        // fixture's "absolute_redirect off" leaves the Location header as a bare path, which the
        // client must resolve against the URL it asked for.
        server_ = std::make_unique<NginxServer>(
            std::map<std::string, std::string>{
                {"index.html", kUtf8Page},
                {"new/page.html", "the new page\n"},
                {"dir/index.html", "directory index\n"},
                {"城市/北京.html", "北京的页面\n"},
            },
            "        location = /old.html { return 301 /new/page.html; }\n");
    }

    std::unique_ptr<NginxServer> server_;
    // GoogleTest builds a new fixture for each test, so no connection carries over and the request
    // counts checked below start at 1. Members are destroyed in reverse order: the client goes
    // before the server it talks to.
    HttpClient client_{tw::testing::TestLimits(), nullptr, CodePage::Utf8()};
};

TEST_F(NginxTest, KeepAliveConnectionServesTwoFetches) {
    EXPECT_EQ(client_.Get(server_->Base() + "/index.html"), kUtf8Page);
    EXPECT_EQ(client_.Get(server_->Base() + "/index.html"), kUtf8Page);
    const auto log = server_->WaitForLog(2);
    // An ASSERT, not an EXPECT: when the log wait times out with fewer lines, the test ends here
    // instead of indexing past the end.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].Connection, log[0].Connection);
    EXPECT_EQ(log[1].RequestOnConnection, 2);
}

TEST_F(NginxTest, RelativeRedirectsAreFollowed) {
    EXPECT_EQ(client_.Get(server_->Base() + "/old.html"), "the new page\n");
    EXPECT_EQ(client_.Get(server_->Base() + "/dir"), "directory index\n"); // nginx answers 301 "/dir/"
    // Two fetches make four log lines, since each redirect is a request of its own: 301, page,
    // 301, page.
    const auto log = server_->WaitForLog(4);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].Request, "GET /old.html HTTP/1.1");
    EXPECT_EQ(log[0].Status, 301);
    EXPECT_EQ(log[1].Request, "GET /new/page.html HTTP/1.1");
    EXPECT_EQ(log[2].Status, 301);
    EXPECT_EQ(log[3].Request, "GET /dir/ HTTP/1.1");
    // The count runs per connection, so a 4 on the fourth request shows that both redirects and
    // both pages shared one connection.
    EXPECT_EQ(log[3].RequestOnConnection, 4);
}

TEST_F(NginxTest, MissingPageFailsAndTheConnectionStays) {
    EXPECT_EQ(ErrorOf([&] { client_.Get(server_->Base() + "/missing.html"); }), "HTTP/1.1 404 Not Found");
    EXPECT_TRUE(client_.IsConnected());
    EXPECT_EQ(client_.Get(server_->Base() + "/index.html"), kUtf8Page);
    const auto log = server_->WaitForLog(2);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].Connection, log[0].Connection);
}

TEST_F(NginxTest, Utf8NamesGoOutAsBytes) {
    // Both spellings must reach the same file: %E5%9F%8E%E5%B8%82 is 城市 in UTF-8, byte by byte,
    // and nginx decodes the escapes before it looks up the path.
    EXPECT_EQ(client_.Get(server_->Base() + "/城市/北京.html#top"), "北京的页面\n");
    EXPECT_EQ(client_.Get(server_->Base() + "/%E5%9F%8E%E5%B8%82/%E5%8C%97%E4%BA%AC.html"), "北京的页面\n");
}

// Collects the blocks a run gathers.
class CollectingEvaluator : public BlockEvaluator {
public:
    std::vector<StringList> blocks;
    bool EvaluateBlock(const StringList& block, const StringList&, const StringList&) override {
        blocks.push_back(block);
        return true;
    }
};

TEST_F(NginxTest, SearchRunFetchesEveryDestinationOverOneConnection) {
    // Replaces the server from SetUp. The client has fetched nothing yet, so it holds no
    // connection to the old one.
    server_ = std::make_unique<NginxServer>(std::map<std::string, std::string>{
        {"list/北京-上海.html", "<ul>\n<li>北京-上海 08:00\n 二等座 有\n</li>\n</ul>\n"},
        {"list/北京-广州.html", "<ul>\n<li>北京-广州 09:30</li>\n</ul>\n"},
    });
    SiteProfile profile;
    profile.StartKey = u"<li>";
    profile.EndKey = u"</li>";
    // With departure 北京 and the destinations "上海|广州", the placeholders expand to /list/北京-上海.html
    // and then /list/北京-广州.html.
    profile.DataUrl = Utf8ToUtf16(server_->Base() + "/list/[FROMCITY]-[DESCITY].html");
    tw::testing::FakeHost host;
    host.departure = "北京";
    HttpFetcher fetcher(client_, host);
    CollectingEvaluator evaluator;
    const int hits = RunSearch(profile, RunInputs{"上海|广州", ""}, host, fetcher, evaluator, CodePage::Utf8());
    // One hit for each page's single block, as the evaluator accepts whatever it is given.
    EXPECT_EQ(hits, 2);
    ASSERT_EQ(evaluator.blocks.size(), 2u);
    // A block arrives as its lines, from the one with the start key through the one with the end
    // key. The space before 二等座 in the page is gone here.
    EXPECT_EQ(evaluator.blocks[0], (StringList{"<li>北京-上海 08:00", "二等座 有", "</li>"}));
    EXPECT_EQ(evaluator.blocks[1], (StringList{"<li>北京-广州 09:30</li>"}));
    const auto log = server_->WaitForLog(2);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].Connection, log[0].Connection);
}

} // namespace
} // namespace tw::net
