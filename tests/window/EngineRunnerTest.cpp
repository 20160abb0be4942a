// The window's engine runner over a guarded site: the window makes a fetcher for every run, yet
// only its first run fetches the warm-up page.
#include "net/ScriptedServer.hpp"
#include "search/FakeHost.hpp"
#include "window/EngineSearch.hpp"

#include "net/HttpClient.hpp"
#include "text/Collation.hpp"

#include <gtest/gtest.h>

namespace tw {
namespace {

// Two runs through one runner must leave three requests at the server: the root page, then the
// listing twice. The server grants the listing only to requests that carry the cookie from the
// root page, so the second run's hit also shows that the cookie outlives the first run.
TEST(EngineRunner, TheWarmUpBeforeTheWindowsFirstRunOnly) {
    const std::string listing = "<li>北京-上海 2-5\nhttp://x.test/1\n13800001234\n</li>\n";
    testing::ScriptedServer server([&](const std::string& request) -> std::optional<testing::Reply> {
        // The blank after the slash limits this to the root path: "GET /list" does not match.
        if (request.rfind("GET / ", 0) == 0)
            return testing::Ok("home", "Set-Cookie: sid=1\r\n");
        // The line breaks on both sides make each test cover a whole header line, so a cookie such
        // as sid=12 is answered with 403.
        if (request.find("\r\nCookie: sid=1\r\n") == std::string::npos ||
            request.find("\r\nX-Requested-With: XMLHttpRequest\r\n") == std::string::npos)
            return testing::Status("HTTP/1.1 403 Forbidden");
        return testing::Ok(listing);
    });
    const CodePage codePage = CodePage::Utf8();
    const Collation collation = Collation::FromLocale(codePage);
    net::HttpClient client(codePage);
    const window::SearchRunner run = window::MakeEngineRunner(client, codePage, collation);
    SiteProfile profile;
    profile.UrlColumn = 1;
    profile.PhoneColumn = 2;
    profile.StartKey = u"<li>";
    profile.EndKey = u"</li>";
    profile.DataUrl = codePage.ToUtf16(server.Base() + "/list?to=[DESCITY]");
    profile.RuleFormat = u"^(\\d+)\\|([^|]*)\\|(.*)$";
    std::map<long long, std::string> rules{{0, "0|$1|<li>(.*)"}, {1, "1|$1|(.*)"}, {2, "2|$1|(.*)"}};
    profile.ColumnRules = RuleList(3, rules);
    profile.Options.WarmUp = server.Base() + "/";
    profile.Options.Headers = {{"X-Requested-With", "XMLHttpRequest"}};
    testing::FakeHost host;
    host.departure = "北京";
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(run(profile, RunInputs{"上海", "2-5"}, host), 1) << "run " << i + 1;
    std::vector<std::string> lines;
    // Cuts each request before its protocol version, so "GET / HTTP/1.1" leaves "GET /".
    for (const auto& request : server.Requests())
        lines.push_back(request.Bytes.substr(0, request.Bytes.find(" HTTP/1.1")));
    EXPECT_EQ(lines, (std::vector<std::string>{"GET /", "GET /list?to=上海", "GET /list?to=上海"}));
}

} // namespace
} // namespace tw
