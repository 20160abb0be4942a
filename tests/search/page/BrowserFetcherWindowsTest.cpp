// The browser started on Windows (under Wine, with a stand-in program that prints a document and
// its arguments): every argument arrives whole through the command line's quoting, the document
// comes back, and the time limit ends the browser.
#include "search/page/BrowserFetcher.hpp"

#include "TestPlatform.hpp"
#include "search/FakeHost.hpp"
#include "text/CodePage.hpp"
#include "text/Error.hpp"

#include <gtest/gtest.h>

namespace tw {
namespace {

// The stand-in's path as Wine sees the build folder (its Z: drive is the root folder).
std::filesystem::path StandIn() {
    std::string path = TW_STANDIN_BROWSER;
    if (!path.empty() && path[0] == '/') {
        for (char& c : path)
            if (c == '/')
                c = '\\';
        path = "Z:" + path;
    }
    return path;
}

TEST(BrowserFetcherWindows, TheDocumentAndEveryArgumentComeBackWhole) {
    tw::testing::TempDir folder("tw browser 浏览器 ");
    tw::testing::FakeHost host;
    BrowserFetcher fetcher({StandIn(), folder / "browser", 30, {}}, host, CodePage::Utf8());
    const std::string address = "http://site.example/list?from=北京&to=上海 \"站\" \\";
    const std::string printed = fetcher.Fetch(address);
    EXPECT_EQ(printed.rfind("<html><body><div class=\"ticket\">北京-上海 2月5日</div>\n", 0), 0u) << printed;
    EXPECT_NE(printed.find("\n--headless\n"), std::string::npos);
    EXPECT_NE(printed.find("\n--user-data-dir=" + Utf16ToUtf8((folder / "browser").u16string()) + "\n"),
              std::string::npos)
        << printed;
    EXPECT_EQ(printed.substr(printed.size() - address.size() - 1), address + "\n");
}

TEST(BrowserFetcherWindows, TheTimeLimitAndFailuresEndTheFetchWithTheirMessage) {
    tw::testing::TempDir folder;
    tw::testing::FakeHost host;
    BrowserFetcher fetcher({StandIn(), folder / "browser", 1, {}}, host, CodePage::Utf8());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(fetcher.Fetch("http://sleep/"), Error);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    try {
        fetcher.Fetch("http://fail/");
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("failed (exit status 7): cannot draw the page"), std::string::npos)
            << e.what();
    }
}

} // namespace
} // namespace tw
