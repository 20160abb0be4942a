#include "search/PageSpread.hpp"
#include "search/PageWalk.hpp"
#include "search/RunErrors.hpp"
#include "search/profile/SiteProfile.hpp"
#include "search/record/RecordEvaluator.hpp"
#include "text/Collation.hpp"

#include "search/FakeHost.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace tw {
namespace {

using testing::FakeFetcher;
using testing::FakeHost;

// Listings as a site writes them: the start line, title, link, telephone and note on lines 1 to 4,
// a filler line and the end line, which is a column too; the titles name the wanted journey or
// not, the links and telephones repeat, "求购" and "已售出" meet the data-exclude rules.
const char* const kProfile = R"ini([datevalidcol]
validtitlecol=0
excludeurlcol=1
excludetelephonecol=2

[blockset]
startkey=<div class="t">
endkey=<!-- /t -->
dataurl=http://x/[DESCITY]

[columsrules]
ruleformat=^(\d+|\*)\|([^|]*)\|(.*)$
rulsnum=5
0=1|$1|<h3>(.*)</h3>
1=2|http://$1|href="http://([^"]*)"
2=3|$1|class="tel">([^<]*)<
3=4|$1|<p>(.*)</p>
4=*|$1|<!-- (/t) -->

[colsvaluereplace]
rulsnum=1
0=2|-|

[dataexclude]
ruleformat=^(\d+)\|(.*)$
rulsnum=2
0=0|求购
1=3|已售出

[options]
anyline=1
pages=2
)ini";

// What a walk showed: the result list, the page reports and the dropped start lines, and the
// error that ended it.
struct Outcome {
    StringList Shown;
    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& outcome, std::ostream* out) {
    for (const std::string& line : outcome.Shown)
        *out << "\n  " << line;
}

class Recorder : public WalkObserver {
public:
    explicit Recorder(StringList& shown) : shown_(shown) {}
    void BlockDropped(std::size_t line) override { shown_.push_back("dropped " + std::to_string(line)); }
    void PageRead(const PageReport& r) override {
        std::string rejected;
        for (std::size_t count : r.Rejected)
            rejected += " " + std::to_string(count);
        shown_.push_back("page " + std::string(r.Destination) + ": " + std::to_string(r.Blocks) + "/" +
                         std::to_string(r.StartLines) + " judged " + std::to_string(r.Judged) + " hits " +
                         std::to_string(r.Hits) + " rejected" + rejected + " first " +
                         std::to_string(static_cast<int>(r.FirstRejected)) + " '" + std::string(r.FirstRejectedTitle) +
                         "' ends " + std::to_string(static_cast<int>(r.EndsPages)));
    }

private:
    StringList& shown_;
};

Outcome Walk(const std::string& profileText, const std::map<std::string, std::string>& pages, JudgingSpread spread,
             const CodePage& cp = CodePage::Utf8()) {
    const SiteProfile profile = ReadSiteProfile(cp.FromUtf16(Utf8ToUtf16(profileText)), cp);
    const Collation collation("zh_CN", cp);
    FakeHost host;
    host.departure = cp.FromUtf16(u"北京");
    host.keywords = {"item/13"};
    FakeFetcher fetcher;
    fetcher.pages = pages;
    Outcome outcome;
    Recorder recorder(outcome.Shown);
    RecordEvaluator evaluator(profile, host, cp, collation);
    RunInputs inputs{cp.FromUtf16(u"上海|广州"), "2-5"};
    inputs.Spread = spread;
    try {
        PageWalk walk(profile, inputs, host, evaluator, recorder, cp);
        walk.WalkDestinations(fetcher);
    } catch (const SearchError& e) {
        outcome.Shown.push_back(std::string("error: ") + e.what() + " " + e.Where());
    }
    for (const std::string& result : host.results)
        outcome.Shown.push_back("result " + result);
    return outcome;
}

// A page of 'count' pseudo-random listings, with what makes cutting a page hard: blocks that a
// piece boundary may cut anywhere, start lines without an end line, blank and foreign lines, LF,
// CR LF and CR line ends, and now and then a NUL and ('shortBlocks') a block on one line, whose
// columns fail.
std::string MakePage(std::uint32_t seed, int count, bool withNul, bool shortBlocks = false) {
    std::mt19937 random(seed);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const char* const breaks[] = {"\n", "\r\n", "\r"};
    const auto br = [&] { return std::string(breaks[pick(10) < 8 ? 0 : 1 + pick(2)]); };
    const char* const dests[] = {"上海", "广州", "深圳"};
    const char* const dates[] = {"2-5", "2-6"};
    const char* const kinds[] = {"二等座", "求购 一等座", "卧铺"};
    std::string page = "<html><body>" + br();
    for (int i = 0; i < count; ++i) {
        const std::string title = std::string("北京-") + dests[pick(3)] + " " + dates[pick(2)] + " G" +
                                  std::to_string(i) + " " + kinds[pick(3)];
        const std::string url = "http://tickets.example.com/item/" + std::to_string(pick(40));
        const std::string phone = pick(12) == 0 ? "" : "139-" + std::to_string(1000 + pick(50));
        const std::string note = std::string("转让 ") + (pick(6) == 0 ? "已售出" : "");
        switch (pick(14)) {
        case 0: // a start line whose block never ends
            page += "<div class=\"t\">" + br() + "  <h3>" + title + "</h3>" + br();
            continue;
        case 1: // the whole block on one line
            if (shortBlocks) {
                page += "<div class=\"t\"> <!-- /t -->" + br();
                continue;
            }
            break;
        case 2:
            page += br() + "<p>between listings</p>" + br() + br();
            break;
        case 3:
            if (withNul)
                page += std::string(1, '\0');
            break;
        default:
            break;
        }
        page += "<div class=\"t\">" + br() + "  <h3>" + title + "</h3>" + br() + "  <a href=\"" + url + "\">详情</a>" +
                br() + "  <span class=\"tel\">" + phone + "</span>" + br() + "  <p>" + note + "</p>" + br() +
                (pick(5) == 0 ? br() : "") + "  <!-- filler -->" + br() + "</div><!-- /t -->" + br();
    }
    return page + "</body></html>" + br();
}

// The spreads a page is judged with against one thread: pieces as small as a byte (every line
// its own piece), a few bytes and a few listings, on 2, 3 and 8 threads.
const JudgingSpread kSpreads[] = {{2, 1}, {3, 37}, {8, 200}, {8, 1000}, {3, 5000}};
const JudgingSpread kOneThread{1, 0};

// 'endsInError': the walk with one thread ends in an error, else in hits and no error.
void ExpectSameAsOneThread(const std::string& profile, const std::map<std::string, std::string>& pages,
                           const std::string& what, bool endsInError = false, const CodePage& cp = CodePage::Utf8()) {
    const Outcome alone = Walk(profile, pages, kOneThread, cp);
    const auto holds = [&](const std::string& text) {
        return std::any_of(alone.Shown.begin(), alone.Shown.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    ASSERT_EQ(holds("error: "), endsInError) << what << ::testing::PrintToString(alone);
    if (!endsInError) { // hits, with their end line's column
        ASSERT_TRUE(holds("\r\n/t")) << what << ::testing::PrintToString(alone);
    }
    for (const JudgingSpread& spread : kSpreads)
        EXPECT_EQ(Walk(profile, pages, spread, cp), alone)
            << what << ", " << spread.Threads << " threads, pieces of " << spread.PieceBytes << " bytes";
}

TEST(PageSpread, GeneratedPagesShowWhatOneThreadShows) {
    // Each profile switch that changes how lines become blocks or how blocks are judged, over pages
    // whose listings repeat links and telephones across the pieces.
    // Cut again before every tag, the lines hold other pieces: the columns are read from any line.
    std::string anyLine = kProfile;
    anyLine.replace(anyLine.find("0=1|"), anyLine.find("4=*|") - anyLine.find("0=1|"),
                    "0=*|$1|<h3>([^<]*)\n1=*|http://$1|href=\"http://([^\"]*)\"\n2=*|$1|class=\"tel\">([^<]*)\n"
                    "3=*|$1|<p>([^<]*)\n");
    struct Variant {
        std::string Name;
        std::string Profile;
        bool ShortBlocks; // with blocks whose columns fail, which only a lenient profile judges on
    };
    const std::vector<Variant> variants = {
        {"as written", kProfile, false},
        {"lenient", kProfile + std::string("lenient=1\n"), true},
        {"endatstart", kProfile + std::string("endatstart=1\nlenient=1\n"), true},
        {"breaktags", anyLine + "breaktags=1\n", false},
        {"entities", kProfile + std::string("entities=1\n"), false},
        {"phonedigits", kProfile + std::string("phonedigits=1\n"), false},
    };
    for (const Variant& variant : variants) {
        for (std::uint32_t seed = 1; seed <= 12; ++seed) {
            const std::map<std::string, std::string> pages = {
                {"http://x/上海", MakePage(seed, 60, seed % 3 == 0, variant.ShortBlocks)},
                {"http://x/广州", MakePage(seed + 100, 30, false, variant.ShortBlocks)},
            };
            ExpectSameAsOneThread(variant.Profile, pages, variant.Name + ", seed " + std::to_string(seed));
        }
    }
}

TEST(PageSpread, ErrorsComeAtTheBlockOneThreadMeetsThem) {
    // A column rule that fails on a short block: without 'lenient' the run ends there, after the
    // hits before it; a data-exclude rule on a column that is not there fails only where a block
    // gets past the repeat tests.
    std::string shortBlockAt40 = MakePage(7, 80, false);
    ASSERT_EQ(shortBlockAt40.find("<div class=\"t\"> <!-- /t -->"), std::string::npos);
    const std::size_t at = shortBlockAt40.find("<div class=\"t\">", shortBlockAt40.size() / 2);
    shortBlockAt40.insert(at, "<div class=\"t\">\n<!-- /t -->\n");
    ExpectSameAsOneThread(kProfile, {{"http://x/上海", shortBlockAt40}}, "a short block", true);

    std::string badExclude = kProfile;
    badExclude.replace(badExclude.find("1=3|已售出"), 9, "1=7|已售出");
    ExpectSameAsOneThread(badExclude, {{"http://x/上海", MakePage(8, 80, false)}}, "an exclude rule's column", true);
}

TEST(PageSpread, TheSamePageAgainEndsTheDestinationsPages) {
    // 上海's page 2 is its page 1 again: its blocks are held back and never judged. 广州's page 2
    // begins with the listings of its page 1, held back until its first listing of its own, then
    // judged, as with one thread.
    const std::string page = MakePage(9, 50, false);
    const std::string before = MakePage(12, 30, false);
    const std::string after = MakePage(14, 30, false);
    std::string profile = kProfile;
    profile.replace(profile.find("dataurl=http://x/[DESCITY]"), 26, "dataurl=http://x/[DESCITY]/[PAGE]");
    ExpectSameAsOneThread(profile,
                          {{"http://x/上海/1", page},
                           {"http://x/上海/2", page},
                           {"http://x/广州/1", before},
                           {"http://x/广州/2", before.substr(0, before.rfind("</body>")) + after}},
                          "the same page");
}

TEST(PageSpread, UnderAGbkCodePage) {
    // The page is read into the code page, and each thread converts with converters of its own.
    const CodePage gbk = CodePage::Gbk();
    ExpectSameAsOneThread(kProfile,
                          {{"http://x/" + gbk.FromUtf16(u"上海"), MakePage(10, 60, false)},
                           {"http://x/" + gbk.FromUtf16(u"广州"), MakePage(13, 20, false)}},
                          "GBK", false, gbk);
}

TEST(PageSpread, PieceStartsAreLineStartsAfterTheLeastBytes) {
    EXPECT_EQ(PieceStarts("a\nb\nc\nd\n", 4, 1), (std::vector<std::size_t>{0, 2, 4, 6}));
    EXPECT_EQ(PieceStarts("a\nb\nc\nd\n", 4, 3), (std::vector<std::size_t>{0, 4}));
    EXPECT_EQ(PieceStarts("abcdefgh", 4, 1), (std::vector<std::size_t>{0}));      // no line feed to cut at
    EXPECT_EQ(PieceStarts("a\r\nb\r\n", 2, 1), (std::vector<std::size_t>{0, 3})); // never inside CR LF
    EXPECT_EQ(PieceStarts("", 8, 1), (std::vector<std::size_t>{0}));
}

TEST(PageSpread, AStopRequestWhileThePiecesAreJudgedStopsTheRun) {
    const CodePage cp = CodePage::Utf8();
    const SiteProfile profile = ReadSiteProfile(kProfile, cp);
    const Collation collation("zh_CN", cp);
    FakeHost host;
    host.stopAfterEvents = 1;
    FakeFetcher fetcher;
    std::string big;
    while (big.size() < 4'000'000)
        big += MakePage(11, 200, false);
    fetcher.pages["http://x/上海"] = big;
    RecordEvaluator evaluator(profile, host, cp, collation);
    RunInputs inputs{"上海", "2-5"};
    inputs.Spread = JudgingSpread{4, 1000};
    WalkObserver observer;
    PageWalk walk(profile, inputs, host, evaluator, observer, cp);
    EXPECT_THROW(walk.WalkDestinations(fetcher), RunStopped);
}

} // namespace
} // namespace tw
