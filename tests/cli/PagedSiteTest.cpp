// A listing site spread over pages, reached with percent-encoded addresses: what the server sees,
// and what `search` and `blocks --from/--to` find there.
#include "CliRunner.hpp"
#include "net/CodedBodies.hpp"
#include "net/ScriptedServer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

namespace tw {
namespace {

using testing::RunCli;

std::string Listing(int n) {
    const std::string id = std::to_string(n);
    return "<div class=\"ticket\">\n<h3>北京-上海 12-25 第" + id + "张</h3>\n<a href=\"http://piao/" + id +
           "\">详情</a>\n<span class=\"tel\">1380000" + id + "</span>\n</div><!-- /ticket -->\n";
}

// Pages 1 to 3 hold listings 1-2, 3-4 and 5; any other page holds none.
std::optional<testing::Reply> Site(const std::string& request) {
    // Looks at a single character after "page=", so page numbers here must stay below 10. An
    // address with "[PAGE]" left as written yields '[' and so a page without listings.
    const auto at = request.find("page=");
    const char page = at == std::string::npos ? '0' : request[at + 5];
    std::string body = "<html>\n";
    if (page == '1')
        body += Listing(1) + Listing(2);
    if (page == '2')
        body += Listing(3) + Listing(4);
    if (page == '3')
        body += Listing(5);
    return testing::Ok(body + "</html>\n");
}

// The example's profile for the server, with the extra [options] lines, in 'dir'.
std::string WriteProfile(const testing::TempDir& dir, const testing::ScriptedServer& server, const std::string& options,
                         const std::string& startKey = "<div class=\"ticket\">",
                         const std::string& query = "from=[FROMCITY]&to=[DESCITY]&page=[PAGE]") {
    const std::string path = (dir / "function.ini").string();
    std::ofstream(path, std::ios::binary)
        << "[datevalidcol]\nvalidtitlecol=0\nexcludeurlcol=1\nexcludetelephonecol=2\n"
        << "[blockset]\nstartkey=" << startKey << "\nendkey=<!-- /ticket -->\n"
        << "dataurl=" << server.Base() << "/list?" << query << "\n"
        << "[columsrules]\nruleformat=^(\\d+)\\|([^|]*)\\|(.*)$\nrulsnum=3\n"
        << "0=1|$1|<h3>(.*)</h3>\n1=2|http://$1|href=\"http://([^\"]*)\"\n2=3|$1|class=\"tel\">([^<]*)<\n"
        << "[colsvaluereplace]\nrulsnum=0\n[dataexclude]\nrulsnum=0\n[options]\n"
        << options;
    return path;
}

// The request lines the server saw.
std::vector<std::string> RequestLines(const testing::ScriptedServer& server) {
    std::vector<std::string> lines;
    for (const auto& request : server.Requests())
        lines.push_back(request.Bytes.substr(0, request.Bytes.find("\r\n")));
    return lines;
}

TEST(PagedSite, AllPagesThroughOneRunWithEncodedAddresses) {
    // With pages=5 the run asks for pages 1 to 4: the first three give 2 + 2 + 1 = 5 hits, and
    // page 4, being empty, ends it before page 5. With pages=2 the limit ends it after 4 hits. The
    // urlcharset rows show the same two city names as UTF-8 and as GBK bytes.
    struct Row {
        const char* options;
        int hits;
        std::vector<std::string> requests;
    } rows[] = {
        // without the switches: one page, the city names raw, "[PAGE]" as written
        {"", 0, {"GET /list?from=北京&to=上海&page=[PAGE] HTTP/1.1"}},
        {"pages=5\nurlcharset=utf-8\n",
         5,
         {"GET /list?from=%E5%8C%97%E4%BA%AC&to=%E4%B8%8A%E6%B5%B7&page=1 HTTP/1.1",
          "GET /list?from=%E5%8C%97%E4%BA%AC&to=%E4%B8%8A%E6%B5%B7&page=2 HTTP/1.1",
          "GET /list?from=%E5%8C%97%E4%BA%AC&to=%E4%B8%8A%E6%B5%B7&page=3 HTTP/1.1",
          "GET /list?from=%E5%8C%97%E4%BA%AC&to=%E4%B8%8A%E6%B5%B7&page=4 HTTP/1.1"}},
        {"pages=2\nurlcharset=gbk\n",
         4,
         {"GET /list?from=%B1%B1%BE%A9&to=%C9%CF%BA%A3&page=1 HTTP/1.1",
          "GET /list?from=%B1%B1%BE%A9&to=%C9%CF%BA%A3&page=2 HTTP/1.1"}},
    };
    const testing::TempDir dir("tw-paged-");
    for (const auto& row : rows) {
        // A fresh server for each row keeps its request list to that row alone. Its address goes
        // into the profile, which is why the profile is written again each time.
        testing::ScriptedServer server(Site);
        const std::string profile = WriteProfile(dir, server, row.options);
        const auto r = RunCli({"search", "--profile", profile, "--from", "北京", "--to", "上海", "--date", "12-25"});
        EXPECT_EQ(r.status, 0) << row.options << r.err;
        // Standard output holds one separator line and four lines for each hit, so 5 hits make 1 +
        // 4 * 5 = 21 lines.
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), row.hits ? 1 + 4 * row.hits : 1) << row.options;
        EXPECT_EQ(RequestLines(server), row.requests) << row.options;
    }
}

// blocks --from/--to fetches the addresses a search would, and shows each; a profile that reads
// nothing shows the address and no block.
TEST(PagedSite, BlocksBuildsTheAddressFromTheProfile) {
    testing::ScriptedServer server(Site);
    const std::string base = server.Base();
    const testing::TempDir dir("tw-paged-");
    std::string profile = WriteProfile(dir, server, "pages=3\n");
    auto r = RunCli({"blocks", "--profile", profile, "--from", "北京", "--to", "上海", "--date", "12-25"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("page 1: " + base + "/list?from=北京&to=上海&page=1\nblock 1 (page 1)\n"), std::string::npos)
        << r.out;
    // Block numbers run on across pages: pages 1 and 2 hold four blocks, so page 3 opens with
    // block 5.
    EXPECT_NE(r.out.find("page 3: " + base + "/list?from=北京&to=上海&page=3\nblock 5 (page 3)\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("5 blocks, 5 hits\n"), std::string::npos) << r.out;

    // Asking for one page number overrides pages=3 and fetches that page alone. The label "page 1"
    // counts the pages fetched, while the address shows the site's own number, 2.
    r = RunCli({"blocks", "--profile", profile, "--from", "北京", "--to", "上海", "--page-number", "2"});
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "page 1: " + base + "/list?from=北京&to=上海&page=2");
    EXPECT_NE(r.out.find("2 blocks, 2 hits\n"), std::string::npos) << r.out;

    // The misspelt start key matches nothing, so the first page yields no block and the run stops
    // there despite pages=3.
    profile = WriteProfile(dir, server, "pages=3\n", "<div class=\"tiket\">");
    r = RunCli({"blocks", "--profile", profile, "--from", "北京", "--to", "上海"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "page 1: " + base +
                         "/list?from=北京&to=上海&page=1\n0 blocks, 0 hits\n"
                         "0 lines with the start key and no end key after them\n");
    // With the profile gone, status 2 below shows that the arguments are judged before the profile
    // is opened; a profile that cannot be opened would give 1.
    std::filesystem::remove(profile);

    // Refused here are one city without the other, and a page number beside a saved page, which
    // has no address to put it in.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"blocks", "--profile", profile, "--from", "北京"},
             {"blocks", "--profile", profile, "--to", "上海", "--page-number", "x"},
             {"blocks", "--profile", profile, "--page", "p", "--page-number", "2"},
         }) {
        EXPECT_EQ(RunCli(args).status, 2) << ::testing::PrintToString(args);
    }
}

// blocks exists so that a profile author sees what search does: on every page of a profile with
// pages both ask the server for the same addresses, stop at the same page and find the same hits.
TEST(PagedSite, BlocksAndSearchAgreeOnEveryPage) {
    // Pages 1, 2 and 4 hold listings, page 3 none: a walk stops at page 3.
    const auto site = [](const std::string& request) -> std::optional<testing::Reply> {
        const auto at = request.find("page=");
        const char page = at == std::string::npos ? '0' : request[at + 5];
        std::string body = "<html>\n";
        if (page == '1')
            body += Listing(1) + Listing(2);
        if (page == '2' || page == '4')
            body += Listing(page - '0' + 1);
        return testing::Ok(body + "</html>\n");
    };
    const struct Row {
        const char* options;
        const char* to;
        int hits;
        std::size_t requests;
    } rows[] = {
        {"pages=1\n", "上海", 2, 1},
        {"pages=2\nurlcharset=utf-8\n", "上海", 3, 2},
        {"pages=9\n", "上海", 3, 3},                          // ends at the page without a block
        {"pages=9\n", "上海|广州", 3, 6},                     // 广州 too; its pages hold no journey to 广州
        {"pages=9\npagefirst=2\n", "上海", 1, 2},             // numbered from 2
        {"pages=9\npagefirst=2\npagestep=2\n", "上海", 2, 3}, // pages 2, 4 and 6
    };
    const testing::TempDir dir("tw-paged-");
    for (const auto& row : rows) {
        testing::ScriptedServer searchServer(site), blocksServer(site);
        const auto search = RunCli({"search", "--profile", WriteProfile(dir, searchServer, row.options), "--from",
                                    "北京", "--to", row.to, "--date", "12-25"});
        const auto blocks = RunCli({"blocks", "--profile", WriteProfile(dir, blocksServer, row.options), "--from",
                                    "北京", "--to", row.to, "--date", "12-25"});
        const std::string rowName = std::string(row.options) + row.to;
        EXPECT_EQ(search.status, 0) << rowName << search.err;
        EXPECT_EQ(blocks.status, 0) << rowName << blocks.err;
        EXPECT_EQ(RequestLines(searchServer).size(), row.requests) << rowName;
        EXPECT_EQ(RequestLines(searchServer), RequestLines(blocksServer)) << rowName;
        EXPECT_EQ(std::count(search.out.begin(), search.out.end(), '\n'), 1 + 4 * row.hits) << rowName;
        EXPECT_NE(blocks.out.find(", " + std::to_string(row.hits) + " hits\n"), std::string::npos)
            << rowName << blocks.out;
    }
}

// A site that answers an error status past its last page, or every page number with the same page:
// the destination's pages end there with a note, the next destination is read, the run succeeds;
// search and blocks ask for the same pages. The first page's error status still ends the run.
TEST(PagedSite, PagesEndAtAnErrorStatusOrTheSamePageAndTheRunGoesOn) {
    const auto pageOf = [](const std::string& request) {
        const auto at = request.find("page=");
        return at == std::string::npos ? '0' : request[at + 5];
    };
    const auto errorPastTwo = [&](const std::string& request) -> std::optional<testing::Reply> {
        const char page = pageOf(request);
        if (page > '2')
            return testing::Status("HTTP/1.1 404 Not Found", "", "<html>no such page</html>");
        return testing::Ok("<html>\n" + Listing(page - '0') + "</html>\n");
    };
    const auto samePage = [](const std::string&) -> std::optional<testing::Reply> {
        return testing::Ok("<html>\n" + Listing(1) + Listing(2) + "</html>\n");
    };
    const auto errorFirst = [](const std::string&) -> std::optional<testing::Reply> {
        return testing::Status("HTTP/1.1 403 Forbidden");
    };
    const struct Row {
        const char* name;
        testing::Responder site;
        int status;
        std::vector<std::string> pages; // the page numbers asked for, in order
        std::string note;               // in the notes, with the destination and page
    } rows[] = {
        {"error status",
         errorPastTwo,
         0,
         {"1", "2", "3", "1", "2", "3"},
         "note: the page for 广州, page 3 (BASE/list?from=北京&to=广州&page=3) answered HTTP/1.1 404 Not Found; no "
         "later page is read for this destination\n"},
        {"same page",
         samePage,
         0,
         {"1", "2", "1", "2"},
         "note: the page for 广州, page 2 (BASE/list?from=北京&to=广州&page=2) holds the same blocks as the page "
         "before it; no later page is read for this destination\n"},
        {"first page", errorFirst, 1, {"1"}, "HTTP/1.1 403 Forbidden\nin the page request for 上海, page 1"},
    };
    const testing::TempDir dir("tw-paged-");
    for (const auto& row : rows) {
        testing::ScriptedServer searchServer(row.site), blocksServer(row.site);
        const auto search = RunCli({"search", "--profile", WriteProfile(dir, searchServer, "pages=9\n"), "--from",
                                    "北京", "--to", "上海|广州", "--date", "12-25"});
        const auto blocks = RunCli({"blocks", "--profile", WriteProfile(dir, blocksServer, "pages=9\n"), "--from",
                                    "北京", "--to", "上海|广州", "--date", "12-25"});
        EXPECT_EQ(search.status, row.status) << row.name << search.err;
        EXPECT_EQ(blocks.status, row.status) << row.name << blocks.err;
        std::vector<std::string> pages;
        for (const auto& line : RequestLines(searchServer))
            pages.push_back(line.substr(line.find("page=") + 5, 1));
        EXPECT_EQ(pages, row.pages) << row.name;
        EXPECT_EQ(RequestLines(searchServer), RequestLines(blocksServer)) << row.name;
        std::string note = row.note;
        if (const auto base = note.find("BASE"); base != std::string::npos)
            note.replace(base, 4, searchServer.Base());
        EXPECT_NE(search.err.find(note), std::string::npos) << row.name << search.err;
        if (row.status == 0) {
            note.replace(note.find(searchServer.Base()), searchServer.Base().size(), blocksServer.Base());
            EXPECT_NE(blocks.out.find(note), std::string::npos) << row.name << blocks.out;
        }
    }
}

// A site with one board for every destination: the destinations share one fetch of each page, and
// every listing on it is found for the destination it names.
TEST(PagedSite, DestinationsOfOneAddressShareItsFetch) {
    std::string guangzhou = Listing(3);
    guangzhou.replace(guangzhou.find("上海"), std::string("上海").size(), "广州");
    const auto board = [&](const std::string& request) -> std::optional<testing::Reply> {
        const auto at = request.find("page=");
        const char page = at == std::string::npos ? '1' : request[at + 5]; // one page: the first
        return testing::Ok("<html>\n" +
                           (page == '1'   ? Listing(1) + guangzhou
                            : page == '2' ? Listing(2)
                                          : "") +
                           "</html>\n");
    };
    const struct Row {
        const char* options;
        const char* query;
        int hits;
        std::vector<std::string> requests;
    } rows[] = {
        {"", "from=[FROMCITY]", 2, {"GET /list?from=北京 HTTP/1.1"}},
        {"pages=5\n",
         "page=[PAGE]",
         3,
         {"GET /list?page=1 HTTP/1.1", "GET /list?page=2 HTTP/1.1", "GET /list?page=3 HTTP/1.1"}},
        // a POST page is the same page only with the same body: one request per destination
        {"postbody=to=[DESCITY]\n",
         "from=[FROMCITY]",
         2,
         {"POST /list?from=北京 HTTP/1.1", "POST /list?from=北京 HTTP/1.1"}},
    };
    const testing::TempDir dir("tw-paged-");
    for (const auto& row : rows) {
        testing::ScriptedServer server(board);
        const auto r =
            RunCli({"search", "--profile", WriteProfile(dir, server, row.options, "<div class=\"ticket\">", row.query),
                    "--from", "北京", "--to", "上海|广州|上海", "--date", "12-25"});
        EXPECT_EQ(r.status, 0) << row.query << r.err;
        EXPECT_EQ(RequestLines(server), row.requests) << row.query;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1 + 4 * row.hits) << row.query << r.out;
    }
}

// An API whose pages name the next one with a token (the guide's worked example): found with
// pagenext, the first page alone without it, and a note when 'pages' stops the walk.
TEST(CursorSite, PagesFollowTheTokenEachAnswerNames) {
    const auto item = [](int n) {
        const std::string id = std::to_string(n);
        return R"({"title":"北京-上海 12-25 第)" + id + R"(张","url":"http://piao/)" + id + R"(","tel":"1380000)" + id +
               R"("})";
    };
    const auto api = [&](const std::string& request) -> std::optional<testing::Reply> {
        const std::string target = request.substr(0, request.find(" HTTP/"));
        if (target.find("cursor=c%202") != std::string::npos)
            return testing::Ok(R"({"items":[)" + item(3) + "," + item(4) + R"(],"next":"c3"})");
        if (target.find("cursor=c3") != std::string::npos)
            return testing::Ok(R"({"items":[)" + item(5) + R"(],"next":null})");
        return testing::Ok(R"({"items":[)" + item(1) + "," + item(2) + R"(],"next":"c 2"})");
    };
    const struct Row {
        const char* options;
        int hits;
        std::vector<std::string> requests;
        const char* note;
    } rows[] = {
        {"", 2, {"GET /api/list?to=上海 HTTP/1.1"}, nullptr},
        {"pagenext=next\nnexturl=/api/list?to=[DESCITY]&cursor=[NEXT]\npages=10\n",
         5,
         {"GET /api/list?to=%E4%B8%8A%E6%B5%B7 HTTP/1.1", "GET /api/list?to=%E4%B8%8A%E6%B5%B7&cursor=c%202 HTTP/1.1",
          "GET /api/list?to=%E4%B8%8A%E6%B5%B7&cursor=c3 HTTP/1.1"},
         nullptr},
        {"pagenext=next\nnexturl=/api/list?to=[DESCITY]&cursor=[NEXT]\npages=2\n",
         4,
         {"GET /api/list?to=%E4%B8%8A%E6%B5%B7 HTTP/1.1", "GET /api/list?to=%E4%B8%8A%E6%B5%B7&cursor=c%202 HTTP/1.1"},
         "names a next page, but [options] pages=2 stops this destination's pages here"},
    };
    const testing::TempDir dir("tw-cursor-");
    for (const auto& row : rows) {
        testing::ScriptedServer server(api);
        const std::string path = (dir / "function.ini").string();
        const std::string options = row.options;
        std::ofstream(path, std::ios::binary)
            << "[datevalidcol]\nvalidtitlecol=0\nexcludeurlcol=1\nexcludetelephonecol=2\n"
            << "[blockset]\nstartkey={\nendkey=}\ndataurl=" << server.Base() << "/api/list?to=[DESCITY]\n"
            << "[columsrules]\nruleformat=^(\\d+|\\*)~([^~]*)~(.*)$\nrulsnum=3\n"
            << "0=*~$1~^title=(.*)\n1=*~$1~^url=(.*)\n2=*~$1~^tel=(.*)\n"
            << "[colsvaluereplace]\nrulsnum=0\n[dataexclude]\nrulsnum=0\n[options]\njson=items\nanyline=1\n"
            << (options.empty() ? "" : "urlcharset=utf-8\n" + options);
        const auto r = RunCli({"search", "--profile", path, "--from", "北京", "--to", "上海", "--date", "12-25"});
        EXPECT_EQ(r.status, 0) << row.options << r.err;
        EXPECT_EQ(RequestLines(server), row.requests) << row.options;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1 + 4 * row.hits) << row.options << r.out;
        if (row.note) {
            EXPECT_NE(r.err.find(row.note), std::string::npos) << row.options << r.err;
        }
        const auto check = RunCli({"check", "--profile", path});
        EXPECT_EQ(check.status, 0) << row.options << check.out << check.err;
    }
}

// A page whose blocks give no hit: the note says how many each stage rejected, the most first, the
// journey tested before the date, with the first rejected title (cut to 80 characters).
TEST(PagedSite, APageWithoutAHitSaysWhy) {
    const auto listing = [](const std::string& title, const std::string& tel) {
        static int id = 0;
        const std::string n = std::to_string(++id);
        return "<div class=\"ticket\">\n<h3>" + title + "</h3>\n<a href=\"http://piao/" + n +
               "\">详情</a>\n<span class=\"tel\">" + tel + "</span>\n</div><!-- /ticket -->\n";
    };
    std::string longTitle = "北京-上海 卧铺两张";
    for (int i = 0; i < 90; ++i)
        longTitle += "好";
    const std::string cut =
        longTitle.substr(0, std::string("北京-上海 卧铺两张").size() + 70 * std::string("好").size());
    const struct Row {
        const char* name;
        std::string page;
        std::string note; // empty: no note
    } rows[] = {
        {"titles",
         listing(longTitle, "1") + listing("北京-上海 没有日期", "2") + listing("北京-广州 12-25", "3") +
             listing("上海-北京", "4") + listing("12-25 二等座", "5"),
         "note: the page for 上海 gave 5 blocks and no hit: 3 another journey, 2 name no wanted date (first: \"" + cut +
             "\")\n"},
        {"telephones", listing("北京-上海 12-25 甲", "") + listing("北京-上海 12-25 乙", " "),
         "note: the page for 上海 gave 2 blocks and no hit: 2 no telephone number (first: \"北京-上海 12-25 甲\")\n"},
        {"a hit", listing("北京-上海 12-25", "9") + listing("北京-广州 12-25", "8"), ""},
    };
    const testing::TempDir dir("tw-nohit-");
    for (const auto& row : rows) {
        testing::ScriptedServer server(
            [&](const std::string&) -> std::optional<testing::Reply> { return testing::Ok(row.page); });
        const auto r = RunCli({"search", "--profile", WriteProfile(dir, server, ""), "--from", "北京", "--to", "上海",
                               "--date", "12-25"});
        EXPECT_EQ(r.status, 0) << row.name << r.err;
        if (row.note.empty()) {
            EXPECT_EQ(r.err.find("note:"), std::string::npos) << row.name << r.err;
        } else {
            EXPECT_EQ(r.err, row.note) << row.name;
        }
    }
}

// A site that compresses its pages although the request asks for none: the pages are read
// decoded, and the run says once that the site compresses, at its first page; asked for, the
// compression is no news.
TEST(PagedSite, ASiteThatCompressesUnaskedIsToldOnceARun) {
    const auto site = [](const std::string& request) -> std::optional<testing::Reply> {
        const auto at = request.find("page=");
        const int page = at == std::string::npos ? 0 : request[at + 5] - '0';
        return testing::Ok(testing::Gzipped("<html>\n" + Listing(page) + "</html>\n"), "Content-Encoding: gzip\r\n");
    };
    const struct Row {
        const char* options;
        std::string err;
    } rows[] = {
        {"pages=2\n", "note: the page for 上海, page 1 (BASE/list?from=北京&to=上海&page=1) came compressed although "
                      "no compression was asked for: the site compresses its pages unasked; set [options] compress=1\n"
                      "有2张票\n"},
        {"pages=2\ncompress=1\n", "有2张票\n"},
    };
    const testing::TempDir dir("tw-unasked-");
    for (const auto& row : rows) {
        testing::ScriptedServer server(site);
        const auto r = RunCli({"search", "--profile", WriteProfile(dir, server, row.options), "--from", "北京", "--to",
                               "上海", "--date", "12-25"});
        EXPECT_EQ(r.status, 0) << row.options << r.err;
        std::string err = row.err;
        if (const auto base = err.find("BASE"); base != std::string::npos)
            err.replace(base, 4, server.Base());
        EXPECT_EQ(r.err, err) << row.options;
    }
}

} // namespace
} // namespace tw
