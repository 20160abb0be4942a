// A site whose list page is an empty frame that its script fills from a JSON API after a timer: a
// plain fetch reads no listing, [options] browser=1 reads them all through the system's browser.
#include "CliRunner.hpp"
#include "net/ScriptedServer.hpp"
#include "search/page/ChildProcess.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

namespace tw {
namespace {

using testing::RunCli;

constexpr const char* kFrame =
    "<!doctype html><html><head><meta charset=\"utf-8\"></head><body><div id=\"app\"></div><script>\n"
    "setTimeout(function () {\n"
    "  fetch('/api/list' + location.search).then(function (r) { return r.json(); }).then(function (d) {\n"
    "    document.getElementById('app').innerHTML = d.items.map(function (x) {\n"
    "      return '<div class=\"tic' + 'ket\">\\n<h3>' + x.title + '</h3>\\n<a href=\"' + x.url + '\">详情</a>\\n'\n"
    "        + '<span class=\"tel\">' + x.tel + '</span>\\n</div><!-- /tic' + 'ket -->\\n'; }).join('');\n"
    "  });\n"
    "}, 200);\n"
    "</script></body></html>\n";

std::optional<testing::Reply> Site(const std::string& request) {
    const std::string close = "Connection: close\r\n";
    // The frame passes its own query on through location.search, so /list?from=X asks for
    // /api/list?from=X and both prefixes can insist on the "?".
    if (request.rfind("GET /list?", 0) == 0)
        return testing::Ok(kFrame, "Content-Type: text/html; charset=utf-8\r\n" + close);
    // Two listings match the searched route; the third goes to another city and must be filtered
    // out.
    if (request.rfind("GET /api/list?", 0) == 0)
        return testing::Ok(
            "{\"items\":[{\"title\":\"北京-上海 12-25 卧铺\",\"url\":\"http://piao/1\",\"tel\":\"13800000001\"},"
            "{\"title\":\"北京-上海 12-25 硬座\",\"url\":\"http://piao/2\",\"tel\":\"13800000002\"},"
            "{\"title\":\"北京-广州 12-25\",\"url\":\"http://piao/3\",\"tel\":\"13800000003\"}]}",
            "Content-Type: application/json\r\n" + close);
    // Covers whatever else a browser asks for unprompted, such as a site icon.
    return testing::Status("HTTP/1.1 404 Not Found", close);
}

TEST(BrowserSite, TheBrowserReadsWhatTheScriptDrawsAndAPlainFetchDoesNot) {
    if (InstalledBrowsers().empty())
        GTEST_SKIP() << "no Chromium or Chrome on PATH (scripts/install-deps.sh installs chromium)";
    testing::ScriptedServer server(Site);
    const testing::TempDir dir("tw-browser-");
    // The plain pass must come first: both share one directory, and a "browser" folder left by the
    // other pass would break the last check.
    for (const bool browser : {false, true}) {
        const std::string profile = (dir / "function.ini").string();
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the CLI reads it.
        std::ofstream(profile, std::ios::binary)
            << "[datevalidcol]\nvalidtitlecol=0\nexcludeurlcol=1\nexcludetelephonecol=2\n"
            << "[blockset]\nstartkey=<div class=\"ticket\">\nendkey=<!-- /ticket -->\n"
            << "dataurl=" << server.Base() << "/list?from=[FROMCITY]&to=[DESCITY]\n"
            << "[columsrules]\nruleformat=^(\\d+)\\|([^|]*)\\|(.*)$\nrulsnum=3\n"
            << "0=1|$1|<h3>(.*)</h3>\n1=2|$1|href=\"([^\"]*)\"\n2=3|$1|class=\"tel\">([^<]*)<\n"
            << "[colsvaluereplace]\nrulsnum=0\n[dataexclude]\nrulsnum=0\n[options]\n"
            << (browser ? "browser=1\nbrowserwait=60\n" : "");
        const auto r = RunCli({"search", "--profile", profile, "--from", "北京", "--to", "上海", "--date", "12-25"});
        SCOPED_TRACE(browser ? "browser=1" : "plain fetch");
        // Finding no listing still counts as success, so both passes expect 0.
        EXPECT_EQ(r.status, 0) << r.err;
        // Comparing with the flag makes the plain pass assert absence; either line ending is
        // accepted.
        EXPECT_EQ(r.out.find("北京-上海 12-25 卧铺\r\nhttp://piao/1\r\n13800000001") != std::string::npos ||
                      r.out.find("北京-上海 12-25 卧铺\nhttp://piao/1\n13800000001") != std::string::npos,
                  browser)
            << r.out;
        EXPECT_EQ(r.out.find("北京-上海 12-25 硬座") != std::string::npos, browser) << r.out;
        EXPECT_EQ(r.out.find("北京-广州"), std::string::npos);
        EXPECT_EQ(std::filesystem::is_directory(dir / "browser"), browser);
    }
}

} // namespace
} // namespace tw
