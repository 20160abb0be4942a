// Listings as sites write them: telephones written in several ways or masked, relative links, and
// the listing's own page that holds the full number. Each switch with and without it, on a site of
// that shape, through `search`, `blocks` and `watch` against the scripted server.
#include "CliRunner.hpp"
#include "net/ScriptedServer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace tw {
namespace {

using testing::RunCli;

struct Listing {
    const char* id;
    const char* href; // as the list page writes it
    const char* tel;  // as the list page writes it
    const char* ownTel;
};

// The six listings: two masked numbers that two sellers share, relative links of every kind, one
// number with and without the country code, one in full-width digits.
const Listing kListings[] = {
    {"1", "/detail/1", "138****5678", "13812345671"},   {"2", "detail/2", "138****5678", "13812345672"},
    {"3", "?id=3", "+86 139-0000-0003", "13900000003"}, {"4", "//HOST/p/4", "13900000004", "13900000004"},
    {"5", "/detail/5", "13900000003", "13900000003"},   {"6", "/detail/6", "１３９０００００００６", "13900000006"},
};

// The list page is /list?to=..., which redirects to /s/list.html: relative links are read against
// the page's own address. Each listing's own page is /detail/N (or /s/detail/2, /p/4, the list
// with ?id=3); 'missing' names one that answers 404.
class Site {
public:
    explicit Site(std::string missing = "")
        : missing_(std::move(missing)), server_([this](const std::string& r) { return Answer(r); }) {}
    std::string Base() const { return server_.Base(); }
    // The paths asked for, in order.
    std::vector<std::string> Paths() const {
        std::vector<std::string> paths;
        for (const auto& request : server_.Requests()) {
            const std::string& bytes = request.Bytes;
            const auto start = bytes.find(' ') + 1;
            paths.push_back(bytes.substr(start, bytes.find(' ', start) - start));
        }
        return paths;
    }
    std::string Host() const { return Base().substr(std::string("http://").size()); }
    std::string ListPage() const {
        std::string body = "<html>\n";
        for (const Listing& l : kListings) {
            std::string href = l.href;
            if (const auto at = href.find("HOST"); at != std::string::npos)
                href.replace(at, 4, Host());
            body += std::string("<div class=\"ticket\">\n<h3>北京-上海 12-25 第") + l.id + "张</h3>\n<a href=\"" +
                    href + "\">详情</a>\n<span class=\"tel\">" + l.tel + "</span>\n</div><!-- /ticket -->\n";
        }
        return body + "</html>\n";
    }

private:
    std::optional<testing::Reply> Answer(const std::string& request) {
        const auto start = request.find(' ') + 1;
        const std::string path = request.substr(start, request.find(' ', start) - start);
        if (path.starts_with("/list"))
            return testing::Redirect(Base() + "/s/list.html");
        if (path == "/s/list.html")
            return testing::Ok(ListPage());
        for (const Listing& l : kListings) {
            const std::string own = l.id == std::string("2")   ? "/s/detail/2"
                                    : l.id == std::string("3") ? "/s/list.html?id=3"
                                    : l.id == std::string("4") ? "/p/4"
                                                               : std::string("/detail/") + l.id;
            if (path != own)
                continue;
            if (own == missing_)
                return testing::Status("HTTP/1.1 404 Not Found");
            return testing::Ok(std::string("<html>\n<h1>第") + l.id +
                               "张</h1>\n<p>联系人 王先生</p>\n<p class=\"phone\">" + l.ownTel + "</p>\n</html>\n");
        }
        return testing::Status("HTTP/1.1 404 Not Found");
    }

    std::string missing_;
    testing::ScriptedServer server_;
};

std::string WriteProfile(const testing::TempDir& dir, const Site& site, const std::string& options,
                         const std::string& more = "") {
    const std::string path = (dir / "function.ini").string();
    std::ofstream(path, std::ios::binary)
        << "[datevalidcol]\nvalidtitlecol=0\nexcludeurlcol=1\nexcludetelephonecol=2\n"
        << "[blockset]\nstartkey=<div class=\"ticket\">\nendkey=<!-- /ticket -->\n"
        << "dataurl=" << site.Base() << "/list?to=[DESCITY]\n"
        << "[columsrules]\nruleformat=^(\\d+|\\*)\\|([^|]*)\\|(.*)$\nrulsnum=3\n"
        << "0=1|$1|<h3>(.*)</h3>\n1=2|$1|href=\"([^\"]*)\"\n2=3|$1|class=\"tel\">([^<]*)<\n"
        << "[colsvaluereplace]\nrulsnum=0\n[dataexclude]\nrulsnum=0\n[options]\n"
        << options << more;
    return path;
}

const std::string kDetailRules = "[detailrules]\n2=*|$1|class=\"phone\">([^<]*)<\n";

// The hits of a search's output: each hit's three columns joined by " / ".
std::vector<std::string> Hits(const std::string& out) {
    std::vector<std::string> hits, lines;
    std::string line;
    for (char c : out) {
        if (c != '\n') {
            line += c;
            continue;
        }
        if (line == "--------------------------------") {
            if (lines.size() == 3)
                hits.push_back(lines[0] + " / " + lines[1] + " / " + lines[2]);
            lines.clear();
        } else {
            lines.push_back(line);
        }
        line.clear();
    }
    return hits;
}

std::vector<std::string> Search(const std::string& profile, testing::CliResult* result = nullptr) {
    auto r = RunCli({"search", "--profile", profile, "--from", "北京", "--to", "上海", "--date", "12-25"});
    EXPECT_EQ(r.status, 0) << r.err;
    if (result)
        *result = r;
    return Hits(r.out);
}

std::string Title(const char* id) {
    return std::string("北京-上海 12-25 第") + id + "张";
}

TEST(ListingPages, TelephonesByTheirDigitsAndMaskedNumbersNeverRepeats) {
    const testing::TempDir dir("tw-listing-");
    Site site;
    const std::string host = site.Host();
    // Without the switch the second seller of the shared mask is lost as a repeat, and "+86 139…"
    // and "139…" are two numbers.
    EXPECT_EQ(Search(WriteProfile(dir, site, "")), (std::vector<std::string>{
                                                       Title("1") + " / /detail/1 / 138****5678",
                                                       Title("3") + " / ?id=3 / +86 139-0000-0003",
                                                       Title("4") + " / //" + host + "/p/4 / 13900000004",
                                                       Title("5") + " / /detail/5 / 13900000003",
                                                       Title("6") + " / /detail/6 / １３９０００００００６",
                                                   }));
    // With it both masked listings are found, the number written twice is one, and the list shows
    // the numbers as the site wrote them.
    EXPECT_EQ(Search(WriteProfile(dir, site, "phonedigits=1\n")),
              (std::vector<std::string>{
                  Title("1") + " / /detail/1 / 138****5678",
                  Title("2") + " / detail/2 / 138****5678",
                  Title("3") + " / ?id=3 / +86 139-0000-0003",
                  Title("4") + " / //" + host + "/p/4 / 13900000004",
                  Title("6") + " / /detail/6 / １３９０００００００６",
              }));
    // A keyword is looked for in the digits.
    const std::string keywords = (dir / "keywords.txt").string();
    std::ofstream(keywords, std::ios::binary) << "13900000006\n";
    const auto r = RunCli({"search", "--profile", WriteProfile(dir, site, "phonedigits=1\n"), "--from", "北京", "--to",
                           "上海", "--date", "12-25", "--keywords", keywords});
    EXPECT_EQ(Hits(r.out).size(), 4u) << r.out;
}

TEST(ListingPages, RelativeLinksReadAgainstThePageAddressAfterItsRedirect) {
    const testing::TempDir dir("tw-listing-");
    Site site;
    const std::string base = site.Base();
    const std::vector<std::string> links = {base + "/detail/1", base + "/s/list.html?id=3", base + "/p/4",
                                            base + "/detail/5", base + "/detail/6"};
    std::vector<std::string> found;
    for (const std::string& hit : Search(WriteProfile(dir, site, "absolutelinks=1\n")))
        found.push_back(hit.substr(hit.find(" / ") + 3, hit.rfind(" / ") - hit.find(" / ") - 3));
    EXPECT_EQ(found, links);

    // A page file's links are read against the address the profile fetches for its destination.
    const std::string page = (dir / "page.html").string();
    std::ofstream(page, std::ios::binary) << site.ListPage();
    auto r = RunCli({"search", "--profile", WriteProfile(dir, site, "absolutelinks=1\nphonedigits=1\n"), "--from",
                     "北京", "--to", "上海", "--date", "12-25", "--page", page});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto hits = Hits(r.out);
    ASSERT_EQ(hits.size(), 5u) << r.out;
    EXPECT_EQ(hits[1], Title("2") + " / " + base + "/detail/2 / 138****5678");
    EXPECT_EQ(hits[2], Title("3") + " / " + base + "/list?id=3 / +86 139-0000-0003");
    r = RunCli({"blocks", "--profile", WriteProfile(dir, site, "absolutelinks=1\n"), "--from", "北京", "--to", "上海",
                "--date", "12-25", "--page", page});
    EXPECT_NE(r.out.find("  column 1: " + base + "/detail/2\n"), std::string::npos) << r.out;
}

TEST(ListingPages, TheListingsOwnPagesGiveTheFullNumbers) {
    const testing::TempDir dir("tw-listing-");
    {
        // Without the switch no listing page is fetched.
        Site site;
        Search(WriteProfile(dir, site, "phonedigits=1\n", kDetailRules));
        EXPECT_EQ(site.Paths(), (std::vector<std::string>{"/list?to=上海", "/s/list.html"}));
    }
    Site site;
    testing::CliResult r;
    EXPECT_EQ(Search(WriteProfile(dir, site, "detail=1\n", kDetailRules), &r),
              (std::vector<std::string>{
                  Title("1") + " / /detail/1 / 13812345671",
                  Title("2") + " / detail/2 / 13812345672",
                  Title("3") + " / ?id=3 / 13900000003",
                  Title("4") + " / //" + site.Host() + "/p/4 / 13900000004",
                  Title("6") + " / /detail/6 / 13900000006",
              }));
    EXPECT_EQ(r.err, "有5张票\n");
    EXPECT_EQ(site.Paths(), (std::vector<std::string>{"/list?to=上海", "/s/list.html", "/detail/1", "/s/detail/2",
                                                      "/s/list.html?id=3", "/p/4", "/detail/5", "/detail/6"}));

    // A page that cannot be read keeps its listing as the list page gave it, with a note.
    Site failing("/s/detail/2");
    EXPECT_EQ(Search(WriteProfile(dir, failing, "detail=1\nphonedigits=1\n", kDetailRules), &r).size(), 5u);
    EXPECT_NE(r.out.find(Title("2") + "\ndetail/2\n138****5678\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("note: the page for 上海: the listing page " + failing.Base() +
                         "/s/detail/2 could not be read, the listing keeps the columns of its list page: "
                         "HTTP/1.1 404 Not Found\n"),
              std::string::npos)
        << r.err;

    // At most detailmax pages a run, and the run says so.
    Site limited;
    EXPECT_EQ(Search(WriteProfile(dir, limited, "detail=1\ndetailmax=2\n", kDetailRules), &r).size(), 6u);
    EXPECT_EQ(limited.Paths().size(), 4u);
    EXPECT_NE(r.err.find("note: the page for 上海: the run reached its limit of 2 listing pages ([options] detailmax)"),
              std::string::npos)
        << r.err;

    // blocks shows the listing page's lines as the rules count them.
    Site shown;
    r = RunCli({"blocks", "--profile", WriteProfile(dir, shown, "detail=1\n", kDetailRules), "--from", "北京", "--to",
                "上海", "--date", "12-25"});
    EXPECT_NE(r.out.find("  listing page: " + shown.Base() +
                         "/detail/1: read\n  listing page line 0: <html>\n  listing page line 1: <h1>第1张</h1>\n"
                         "  listing page line 2: <p>联系人 王先生</p>\n"
                         "  listing page line 3: <p class=\"phone\">13812345671</p>\n"
                         "  listing page line 4: </html>\n  column 0: " +
                         Title("1") + "\n  column 1: /detail/1\n  column 2: 13812345671\n"),
              std::string::npos)
        << r.out;
}

// With newonly a watcher fetches the pages of new listings only.
TEST(ListingPages, AWatcherFetchesThePagesOfNewListingsOnly) {
    const testing::TempDir dir("tw-listing-");
    Site site;
    const std::string profile =
        WriteProfile(dir, site, "detail=1\nphonedigits=1\n", kDetailRules + "[alerts]\nnewonly=1\n");
    const auto r = RunCli({"watch", "--profile", profile, "--from", "北京", "--to", "上海", "--date", "12-25",
                           "--every", "1", "--runs", "2", "--state", (dir / "seen.dat").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    // The second run fetches only the page of the listing the first did not announce (a repeat).
    EXPECT_EQ(site.Paths(), (std::vector<std::string>{"/list?to=上海", "/s/list.html", "/detail/1", "/s/detail/2",
                                                      "/s/list.html?id=3", "/p/4", "/detail/5", "/detail/6",
                                                      "/list?to=上海", "/s/list.html", "/detail/5"}));
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 4 * 5 + 1 + 1) << r.out;
}

} // namespace
} // namespace tw
