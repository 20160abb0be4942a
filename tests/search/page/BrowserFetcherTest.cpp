// Pages a browser draws: the system's browser, headless, against a page on 127.0.0.1 whose
// listings a script fetches from a JSON API after a timer; and the browser's arguments and errors.
#include "search/page/BrowserFetcher.hpp"

#include "TestPlatform.hpp"
#include "net/ScriptedServer.hpp"
#include "search/FakeHost.hpp"
#include "search/RunErrors.hpp"
#include "search/page/ChildProcess.hpp"
#include "text/CodePage.hpp"
#include "text/Error.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace tw {
namespace {

constexpr const char* kScriptPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"></head><body><div id=\"app\"></div><script>\n"
    "setTimeout(function () {\n"
    "  fetch('/api/list?to=%E4%B8%8A%E6%B5%B7').then(function (r) { return r.json(); }).then(function (d) {\n"
    "    document.getElementById('app').innerHTML = d.items.map(function (x) {\n"
    "      return '<div class=\"ticket\">' + x + '</div>'; }).join('\\n');\n"
    "  });\n"
    "}, 500);\n"
    "</script></body></html>";

tw::testing::Responder Site() {
    return [](const std::string& request) -> std::optional<tw::testing::Reply> {
        const std::string close = "Connection: close\r\n";
        if (request.rfind("GET /list ", 0) == 0)
            return tw::testing::Ok(kScriptPage, "Content-Type: text/html; charset=utf-8\r\n" + close);
        if (request.rfind("GET /api/list?", 0) == 0)
            return tw::testing::Ok("{\"items\":[\"北京-上海 2月5日 13800000001\",\"北京-上海 2月6日 13800000002\"]}",
                                   "Content-Type: application/json\r\n" + close);
        return tw::testing::Status("HTTP/1.1 404 Not Found", close);
    };
}

std::filesystem::path Browser() {
    const auto installed = InstalledBrowsers();
    return installed.empty() ? std::filesystem::path() : installed.front();
}

TEST(BrowserFetcher, ReadsTheDocumentAfterThePagesOwnRequestsCameBack) {
    if (Browser().empty())
        GTEST_SKIP() << "no Chromium or Chrome on PATH (scripts/install-deps.sh installs chromium)";
    tw::testing::ScriptedServer server(Site());
    tw::testing::TempDir folder;
    tw::testing::FakeHost host;
    BrowserFetcher fetcher({Browser(), folder / "browser", 60, {}}, host, CodePage::Utf8());
    const std::string document = fetcher.Fetch(server.Base() + "/list");
    EXPECT_NE(document.find("<div class=\"ticket\">北京-上海 2月5日 13800000001</div>"), std::string::npos) << document;
    EXPECT_NE(document.find("北京-上海 2月6日 13800000002"), std::string::npos);
    EXPECT_EQ(fetcher.LastContentType(), "text/html; charset=utf-8");
    EXPECT_GT(host.eventsLetThrough, 0); // the window stays responsive while the browser works
    EXPECT_TRUE(std::filesystem::is_directory(folder / "browser"));
    const auto requests = server.Requests();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(),
                            [](const auto& r) { return r.Bytes.rfind("GET /api/list?", 0) == 0; }));
}

// A stand-in for the browser: a script that prints its arguments, or sleeps, or fails.
std::filesystem::path StandIn(const tw::testing::TempDir& folder, const std::string& body) {
    const std::filesystem::path path = folder / "browser.sh";
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

TEST(BrowserFetcher, ArgumentsEndWithTheAddressAloneAndKeepTheSandbox) {
    tw::testing::TempDir folder;
    tw::testing::FakeHost host;
    BrowserFetcher fetcher({StandIn(folder, "printf '%s\\n' \"$@\""), folder / "p", 5, "http://127.0.0.1:3128"}, host,
                           CodePage::Utf8());
    const std::string address = "http://site.example/list?from=北京&to=上海 站";
    const std::string printed = fetcher.Fetch(address);
    EXPECT_NE(printed.find("--headless\n"), std::string::npos);
    EXPECT_NE(printed.find("--dump-dom\n"), std::string::npos);
    EXPECT_NE(printed.find("--disable-background-networking\n"), std::string::npos);
    EXPECT_NE(printed.find("--user-data-dir=" + (folder / "p").string() + "\n"), std::string::npos);
    EXPECT_NE(printed.find("--proxy-server=http://127.0.0.1:3128\n"), std::string::npos);
    EXPECT_EQ(printed.find("--no-sandbox") != std::string::npos, RunsAsAdministrator());
    EXPECT_TRUE(printed.size() > address.size() &&
                printed.compare(printed.size() - address.size() - 1, std::string::npos, address + "\n") == 0)
        << printed;
    SiteOptions options;
    options.Browser = 1;
    options.Proxy = "http://user:secret@127.0.0.1:3128";
    EXPECT_EQ(BrowserSettingsFor(options, "f").ProxyServer, "http://127.0.0.1:3128"); // never the password
    options.Proxy = "system";
    EXPECT_EQ(BrowserSettingsFor(options, "f").ProxyServer, ""); // the browser follows the system's setting
    const std::vector<std::string> visible = BrowserArguments({"b", "p", 5, {}}, "https://x/", false, false);
    EXPECT_EQ(std::count(visible.begin(), visible.end(), "--headless"), 0);
    EXPECT_EQ(visible.back(), "https://x/");
}

TEST(BrowserFetcher, FailuresNameTheBrowserAndWhatToDo) {
    tw::testing::TempDir folder;
    struct Row {
        const char* name;
        std::string script;
        std::string address;
        std::string messageStart;
    };
    const std::string program = (folder / "browser.sh").string();
    const Row rows[] = {
        {"time-out", "sleep 30", "http://x/",
         "The browser " + program + " did not finish the page within 1 s: raise browserwait="},
        {"error",
         "echo '[1:2:ERROR:dbus/bus.cc] no bus' >&2; echo 'cannot open display' >&2; echo '[3:dbus] x' >&2; exit 21",
         "http://x/", "The browser " + program + " failed (exit status 21): cannot open display"},
        {"no document", "exit 0", "http://x/", "The browser " + program + " gave no document for http://x/"},
        {"not a web address", "exit 0", "--user-data-dir=/etc",
         "The browser is given only http:// and https:// addresses"},
        {"a local file", "exit 0", "file:///etc/passwd", "The browser is given only http:// and https:// addresses"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        tw::testing::FakeHost host;
        BrowserFetcher fetcher({StandIn(folder, row.script), folder / "p", 1, {}}, host, CodePage::Utf8());
        try {
            fetcher.Fetch(row.address);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()).rfind(row.messageStart, 0), 0u) << e.what();
        }
    }
    try {
        ChooseBrowser(folder / "missing-browser");
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "The browser named by browserpath= in [options] was not found: " +
                                             (folder / "missing-browser").string());
    }
}

TEST(BrowserFetcher, AHostThatStopsEndsTheBrowser) {
    tw::testing::TempDir folder;
    tw::testing::FakeHost host;
    host.stopAfterEvents = 3;
    BrowserFetcher fetcher({StandIn(folder, "sleep 30"), folder / "p", 60, {}}, host, CodePage::Utf8());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(fetcher.Fetch("http://x/"), RunStopped);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

} // namespace
} // namespace tw
