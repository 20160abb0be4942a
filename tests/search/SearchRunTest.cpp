/*
 * Checks a search run from the page address to the balloon that tells the hits. The first tests
 * call the parts alone: splitting the destination list, building an address, and cutting a
 * reshaped page into blocks. The fixture's tests then drive RunSearch, which builds an address,
 * fetches it from the fake fetcher, gathers blocks, passes them to the evaluator and tells the
 * fake host about each page. What these fakes recorded is compared afterwards, so tests that run
 * several times must clear the records between runs.
 */
#include "search/SearchRun.hpp"
#include "search/page/BlockGatherer.hpp"
#include "search/page/PageAddress.hpp"

#include "search/page/PageAddress.hpp"

#include "search/FakeHost.hpp"
#include "search/page/PageReshape.hpp"

#include <gtest/gtest.h>

namespace tw {
namespace {

using testing::FakeFetcher;
using testing::FakeHost;

// The default keys are single capitals found anywhere in a line, so any line of a test page with a
// capital S starts a block and any with a capital E ends one. Filler text on the pages has to
// avoid both letters.
SiteProfile Profile(std::u16string start = u"S", std::u16string end = u"E",
                    std::u16string url = u"http://x/?f=[FROMCITY]&t=[DESCITY]") {
    SiteProfile p;
    p.StartKey = std::move(start);
    p.EndKey = std::move(end);
    p.DataUrl = std::move(url);
    return p;
}

// Records every block; accepts those whose first line contains "hit"; may fail at a block.
class RecordingEvaluator : public BlockEvaluator {
public:
    // Grows over all runs of a test until cleared, and its size is also the index that failAtBlock
    // is compared with.
    std::vector<StringList> blocks;
    // A zero-based index: 1 fails at the second block. The default is a size the vector cannot
    // reach, so no block fails.
    std::size_t failAtBlock = SIZE_MAX;
    bool EvaluateBlock(const StringList& block, const StringList&, const StringList&) override {
        // Checked before the block is recorded, so the failing block does not appear in blocks.
        if (blocks.size() == failAtBlock)
            throw Error("List index out of bounds (3)");
        blocks.push_back(block);
        // Needs a block of at least one line, which holds because a block contains its start line.
        // A JSON listing's first line is "{", so such a listing is recorded but does not count as
        // a hit.
        return block.front().find("hit") != std::string::npos;
    }
};

// The page as a run reshapes it (breaktags), cut into blocks.
std::vector<StringList> Gather(const SiteProfile& profile, std::string_view page) {
    FakeHost host;
    std::vector<StringList> blocks;
    // Reshape changes the text in place, so it gets a copy of its own. The copy is made with the
    // view's length and therefore keeps NUL bytes.
    std::string text(page);
    // Has to come before the gathering: the gatherer works on lines, and the breaks that breaktags
    // adds must already be there.
    PageReshaper(profile, CodePage::Utf8()).Reshape(text, "");
    BlockGatherer(profile, CodePage::Utf8()).Gather(text, host, [&](const StringList& b) { blocks.push_back(b); });
    return blocks;
}

// A text with n delimiters gives n + 1 items, empty ones included, and blanks are kept. The empty
// text therefore gives one empty item and not an empty list.
TEST(SplitByDelimiter, Table) {
    struct Row {
        const char* text;
        StringList items;
    } rows[] = {
        {"", {""}},        {"a", {"a"}},      {"a||b", {"a", "", "b"}},
        {"a|", {"a", ""}}, {"|a", {"", "a"}}, {" a | b ", {" a ", " b "}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(SplitByDelimiter(row.text, '|'), row.items) << row.text;
}

TEST(BuildPageAddress, ReplacesPlaceholdersLiterally) {
    const CodePage cp = CodePage::Utf8();
    // The blanks around the destination stay in the address, neither trimmed nor encoded.
    EXPECT_EQ(BuildPageAddress(Profile(), "北京", " 上海 ", cp), "http://x/?f=北京&t= 上海 ");
    // "$1", "$&" and the backslash mean something in a regular expression's replacement text; here
    // they must arrive unchanged.
    EXPECT_EQ(BuildPageAddress(Profile(), "a$1\\", "$&", cp), "http://x/?f=a$1\\&t=$&");
    // The departure goes in first and the result is searched for the destination's placeholder
    // afterwards, so a departure typed as "[DESCITY]" turns into "d" as well.
    EXPECT_EQ(BuildPageAddress(Profile(), "[DESCITY]", "d", cp), "http://x/?f=d&t=d");
    // Placeholders are matched by case, and each occurrence is replaced, not just the first.
    EXPECT_EQ(BuildPageAddress(Profile(u"S", u"E", u"[fromcity][FROMCITY][FROMCITY]"), "a", "d", cp), "[fromcity]aa");
    EXPECT_EQ(BuildPageAddress(Profile(u"S", u"E", u""), "a", "d", cp), "");
    // Under GBK the address carries the code page's bytes.
    EXPECT_EQ(BuildPageAddress(Profile(u"S", u"E", u"/[FROMCITY]"), "\xB1\xB1", "", CodePage::Gbk()), "/\xB1\xB1");
}

// With 'urlcharset' the texts put in are percent-encoded from their bytes in that set.
TEST(PageAddress, PercentEncodedInTheNamedSet) {
    const CodePage utf8 = CodePage::Utf8(), gbk = CodePage::Gbk();
    SiteProfile profile = Profile(u"S", u"E", u"http://x/?f=[FROMCITY]&t=[DESCITY]&p=[PAGE]");
    // With no urlcharset set, the blank, the slash and the Chinese bytes go in as they are.
    EXPECT_EQ(PageAddress(profile, utf8).Build("北京 西", "a~b/c", 2), "http://x/?f=北京 西&t=a~b/c&p=2");
    // Without a page number the [PAGE] placeholder is left standing and not replaced by nothing.
    EXPECT_EQ(PageAddress(profile, utf8).Build("a", "b"), "http://x/?f=a&t=b&p=[PAGE]");
    profile.Options.UrlCharset = "utf-8";
    // A blank becomes %20 and not "+", "/" becomes %2F and "~" stays. The slashes and "&" of the
    // address itself are untouched, since just the texts put in are encoded.
    EXPECT_EQ(PageAddress(profile, utf8).Build("北京 西", "a~b/c", 2),
              "http://x/?f=%E5%8C%97%E4%BA%AC%20%E8%A5%BF&t=a~b%2Fc&p=2");
    // The texts come in as GBK and are converted before encoding: 北 gives %E5%8C%97, its UTF-8
    // bytes. The brackets of a typed "[DESCITY]" are encoded too, and 0 counts as a page number
    // like any other.
    EXPECT_EQ(PageAddress(profile, gbk).Build(gbk.FromUtf16(u"北京"), "[DESCITY]", 0),
              "http://x/?f=%E5%8C%97%E4%BA%AC&t=%5BDESCITY%5D&p=0");
    profile.Options.UrlCharset = "gbk";
    // The other direction, UTF-8 texts encoded from their GBK bytes, so 北 gives %B1%B1. Negative
    // page numbers are written with their sign.
    EXPECT_EQ(PageAddress(profile, utf8).Build("北京", "上海", -20), "http://x/?f=%B1%B1%BE%A9&t=%C9%CF%BA%A3&p=-20");
    EXPECT_EQ(PageAddress(profile, gbk).Build(gbk.FromUtf16(u"北京"), ""), "http://x/?f=%B1%B1%BE%A9&t=&p=[PAGE]");
    profile.Options.UrlCharset = "klingon";
    try {
        // The set is looked up when the object is made, so an unknown name fails before any
        // address is built.
        PageAddress(profile, utf8);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Unknown URL character set: 'klingon'");
    }
}

// Each row gives a page and the blocks expected of it. A block runs from a line holding the start
// key to the next line holding the end key, both included; its lines are trimmed and the empty
// ones between are dropped.
TEST(BlockGatherer, GatheringTable) {
    struct Row {
        const char* name;
        std::string page;
        std::vector<StringList> blocks;
    } rows[] = {
        {"plain block", "x\nS1\n a \n\n  \nE1\ny", {{"S1", "a", "E1"}}},
        {"end without open block", "E0\nS1\nE1", {{"S1", "E1"}}},
        {"two starts: the second wins", "S1\na\nS2\nb\nE", {{"S2", "b", "E"}}},
        {"one line with both keys", "x E S x\nS\nE", {{"x E S x"}, {"S", "E"}}},
        {"block open at page end is dropped", "S1\na\nE1\nS2\nb", {{"S1", "a", "E1"}}},
        {"control bytes only after a start", "S\n\x01", {}},
        {"no start key on the page", "a\nE\nb", {}},
        {"trimmed lines", "\t S \r\n\ta\x01\r\n E \t", {{"S", "a", "E"}}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Gather(Profile(), row.page), row.blocks) << row.name;

    // With breaktags every "<" begins a line: a page on one line reads as a formatted one.
    SiteProfile breakTags = Profile(u"<li>", u"</li>");
    // In the first row below, "<b>a</b> x<i>b" is cut before each tag into "<b>a", "</b> x" and
    // "<i>b", so text after a tag stays on that tag's line.
    breakTags.Options.BreakTags = 1;
    struct TagRow {
        const char* name;
        std::string page;
        std::vector<StringList> blocks;
    } tagRows[] = {
        {"minified",
         "<ul><li><b>a</b> x<i>b</i></li><li>c</li></ul>",
         {{"<li>", "<b>a", "</b> x", "<i>b", "</i>", "</li>"}, {"<li>c", "</li>"}}},
        {"formatted lines are cut too", "<li>\n  <b>a</b>\n</li>", {{"<li>", "<b>a", "</b>", "</li>"}}},
        {"text before the first tag", "x<li>y</li>z", {{"<li>y", "</li>z"}}},
        {"a tag after CR", "<li>\r<b>a</b>\r\n</li>", {{"<li>", "<b>a", "</b>", "</li>"}}},
    };
    for (const auto& row : tagRows)
        EXPECT_EQ(Gather(breakTags, row.page), row.blocks) << row.name;
    // Without breaktags the same page is a single line that holds both keys, so all of it is one
    // block of one line.
    EXPECT_EQ(Gather(Profile(u"<li>", u"</li>"), tagRows[0].page), (std::vector<StringList>{{tagRows[0].page}}));

    // An end key made of blanks: the trimmed end line is kept even when empty.
    EXPECT_EQ(Gather(Profile(u"S", u"  "), "S\nx\n   \n"), (std::vector<StringList>{{"S", "x", ""}}));
    // Start key equal to end key: every line holding it is a block of one line.
    EXPECT_EQ(Gather(Profile(u"K", u"K"), "aK\nb\nKc"), (std::vector<StringList>{{"aK"}, {"Kc"}}));
    // Empty keys: no block begins, or none ends.
    EXPECT_TRUE(Gather(Profile(u"", u"E"), "S\nE").empty());
    // The block does begin at "S", but no line ends it, and it is dropped at the end of the page.
    EXPECT_TRUE(Gather(Profile(u"S", u""), "S\nE").empty());
    // A key is found within a line only: not across a line break or a tag's break, not behind a NUL
    // byte (the page ends there); overlapping occurrences count.
    EXPECT_TRUE(Gather(Profile(u"a\nS", u"E"), "a\nS\nE").empty());
    // The key spans two tags, and breaktags puts a break between them, so no single line can hold
    // it.
    SiteProfile spanning = Profile(u"<li><b>", u"</li>");
    spanning.Options.BreakTags = 1;
    EXPECT_TRUE(Gather(spanning, "<li><b>a</b></li>").empty());
    // The length 7 is given so that the string keeps the NUL and the three bytes behind it; a
    // plain literal would end at the NUL and test nothing.
    EXPECT_EQ(Gather(Profile(), std::string("S\nE\0S\nE", 7)), (std::vector<StringList>{{"S", "E"}}));
    // In "xSSS" the key "SS" occurs at two overlapping places, and the line must still count as a
    // start line.
    EXPECT_EQ(Gather(Profile(u"SS", u"EE"), "xSSS\nEEE"), (std::vector<StringList>{{"xSSS", "EEE"}}));
}

// The second callback gets the number of the start line of each dropped block. The numbers begin
// at 1 and count every line of the page, those outside blocks included.
TEST(BlockGatherer, ReportsStartLinesWhoseBlockIsDropped) {
    FakeHost host;
    const SiteProfile profile = Profile();
    std::vector<std::size_t> dropped;
    int blocks = 0;
    BlockGatherer(profile, CodePage::Utf8())
        .Gather(
            "S1\nS2\nE\nx\nS3\nE S4\nS5\ny", host, [&](const StringList&) { ++blocks; },
            [&](std::size_t line) { dropped.push_back(line); });
    // The two blocks are "S2" with "E", and "E S4", which holds both keys and is complete in
    // itself.
    EXPECT_EQ(blocks, 2);
    // S1 by S2; S3 by "E S4", which holds a start key too; S5 by the end of the page.
    EXPECT_EQ(dropped, (std::vector<std::size_t>{1, 5, 7}));
}

// Runs one page with the option off and on, so the two results differ by the option alone.
TEST(BlockGatherer, WithEndAtStartAStartLineEndsTheOpenBlock) {
    FakeHost host;
    SiteProfile profile = Profile();
    const std::string page = "S1\na\nS2\nb\nE\nS3 E\nS4\nc";
    for (const int endAtStart : {0, 1}) {
        profile.Options.EndAtStart = endAtStart;
        std::vector<StringList> blocks;
        std::vector<std::size_t> dropped;
        BlockGatherer(profile, CodePage::Utf8())
            .Gather(
                page, host, [&](const StringList& b) { blocks.push_back(b); },
                [&](std::size_t line) { dropped.push_back(line); });
        // With the option on, S1 becomes a block of two lines. The line "S2" that ends it is not
        // part of it but opens the next block.
        if (endAtStart) {
            // S1 ends before S2; the page's end still drops S4.
            EXPECT_EQ(blocks, (std::vector<StringList>{{"S1", "a"}, {"S2", "b", "E"}, {"S3 E"}}));
            EXPECT_EQ(dropped, (std::vector<std::size_t>{7}));
        } else {
            EXPECT_EQ(blocks, (std::vector<StringList>{{"S2", "b", "E"}, {"S3 E"}}));
            EXPECT_EQ(dropped, (std::vector<std::size_t>{1, 7}));
        }
    }
}

// The profile holds its keys in UTF-16 while the page is bytes, so the keys must be converted to
// the page's code page. The same profile is used with both sets to show that.
TEST(BlockGatherer, ChineseKeysUnderUtf8AndGbk) {
    const SiteProfile profile = Profile(u"车次", u"结束");
    const std::string page = "车次 G1\n北京-上海\n结束";
    EXPECT_EQ(Gather(profile, page), (std::vector<StringList>{{"车次 G1", "北京-上海", "结束"}}));

    const CodePage gbk = CodePage::Gbk();
    FakeHost host;
    std::vector<StringList> blocks;
    BlockGatherer(profile, gbk).Gather(gbk.FromUtf16(u"车次 G1\n北京\n结束"), host, [&](const StringList& b) {
        blocks.push_back(b);
    });
    // An ASSERT and not an EXPECT, because the next line would read past the end of an empty list.
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0][1], gbk.FromUtf16(u"北京"));
}

// Events are let through once per line. The four lines give four events; the line break at the end
// of the page adds no fifth.
TEST(BlockGatherer, LetsEventsThroughBeforeEveryLineAndStops) {
    FakeHost host;
    int blocks = 0;
    const SiteProfile profile = Profile();
    BlockGatherer gatherer(profile, CodePage::Utf8());
    gatherer.Gather("S\nE\nS\nE\n", host, [&](const StringList&) { ++blocks; });
    EXPECT_EQ(host.eventsLetThrough, 4);

    host.stopAfterEvents = 3;
    // The count goes on from one Gather call to the next, so it is put back to zero for the limit
    // to count from this page's first line.
    host.eventsLetThrough = 0;
    blocks = 0;
    EXPECT_THROW(gatherer.Gather("S\nE\nS\nE\n", host, [&](const StringList&) { ++blocks; }), RunStopped);
    EXPECT_EQ(blocks, 1);
}

// Googletest makes a new fixture object for each test, so nothing carries over between tests.
// Within one test everything does: changed options, served pages and recorded fetches stay for the
// next Run.
class RunSearchTest : public ::testing::Test {
protected:
    SiteProfile profile = Profile();
    FakeHost host;
    FakeFetcher fetcher;
    RecordingEvaluator evaluator;
    CodePage cp = CodePage::Utf8();
    // Empty unless a test sets it; the test with date formats needs it to find the year of a date
    // typed without one.
    std::optional<CalendarDay> today;

    // Returns the number of hits. The inputs are put together at each call, so a test may change
    // the fixture's members between calls.
    int Run(const std::string& dests, const std::string& dates = "") {
        return RunSearch(profile, RunInputs{dests, dates, today}, host, fetcher, evaluator, cp);
    }
};

TEST_F(RunSearchTest, FetchesEveryDestinationAndFinishesTheList) {
    // The blanks around the departure must reach the address, which is why the page addresses
    // below contain them.
    host.departure = " 北京 ";
    // A line left by an earlier search, there to show that a run clears the list.
    host.results = {"old"};
    fetcher.pages["http://x/?f= 北京 &t=a"] = "S hit 1\nE\nS no\nE";
    fetcher.pages["http://x/?f= 北京 &t="] = "S hit 2\nE";
    // "a|" names two destinations, "a" and the empty one. They give three blocks, of which "S no"
    // is not a hit.
    EXPECT_EQ(Run("a|"), 2);
    EXPECT_EQ(fetcher.fetched.size(), 2u);
    EXPECT_EQ(evaluator.blocks.size(), 3u);
    EXPECT_EQ(host.results, StringList{std::string(kSeparatorLine)}); // cleared, then the top separator
    EXPECT_EQ(host.scrolledToTop, 1);
    // Guards the two index accesses that follow.
    ASSERT_EQ(host.balloons.size(), 1u);
    EXPECT_EQ(host.balloons[0].first, "票");
    EXPECT_EQ(host.balloons[0].second, "有2张票");
}

// With 'pages' each destination's address is fetched page after page, all in one run, until a
// page without a block; without it "[PAGE]" stays in the address as written.
TEST_F(RunSearchTest, SeveralPagesPerDestination) {
    // The pages option still has its default here, so the first run asks for one page.
    profile.DataUrl = u"http://x/?t=[DESCITY]&p=[PAGE]";
    fetcher.pages["http://x/?t=a&p=[PAGE]"] = "S hit\nE";
    EXPECT_EQ(Run("a"), 1);
    EXPECT_EQ(fetcher.fetched, StringList{"http://x/?t=a&p=[PAGE]"});

    // Each of destination a's three pages has two hits, so the hits of a row show how many of them
    // were read.
    for (int p = 1; p <= 3; ++p)
        fetcher.pages["http://x/?t=a&p=" + std::to_string(p)] = "S hit " + std::to_string(p) + "\nE\nS hit\nE";
    fetcher.pages["http://x/?t=b&p=1"] = "S hit\nE";
    fetcher.pages["http://x/?t=b&p=2"] = "no listings here";
    struct Row {
        // Page number i, counted from 0, is first + i * step, and pages is how many are read at
        // most, not the last number. With 2, 1 and 2 the pages 1 and 3 are read.
        int pages, first, step;
        std::string dests;
        int hits;
        StringList fetched;
    } rows[] = {
        {3, 1, 1, "a", 6, {"http://x/?t=a&p=1", "http://x/?t=a&p=2", "http://x/?t=a&p=3"}},
        // a page without a block ends the destination's pages; the next destination goes on
        {5,
         1,
         1,
         "b|a",
         7,
         {"http://x/?t=b&p=1", "http://x/?t=b&p=2", "http://x/?t=a&p=1", "http://x/?t=a&p=2", "http://x/?t=a&p=3",
          "http://x/?t=a&p=4"}},
        {2, 1, 2, "a", 4, {"http://x/?t=a&p=1", "http://x/?t=a&p=3"}},
    };
    // The row with five pages goes on to page 4. An address that is not served makes the request
    // fail and the run end, so this page is served empty to end the pages normally.
    fetcher.pages["http://x/?t=a&p=4"] = "";
    for (const auto& row : rows) {
        profile.Options.Pages = row.pages;
        profile.Options.PageFirst = row.first;
        profile.Options.PageStep = row.step;
        // Only the fetches need clearing; the hits are compared through the value each run
        // returns.
        fetcher.fetched.clear();
        EXPECT_EQ(Run(row.dests), row.hits) << row.pages;
        EXPECT_EQ(fetcher.fetched, row.fetched) << row.pages;
    }
    // Where an error arose names the page.
    fetcher.pages["http://x/?t=c&p=1"] = "S hit\nE";
    try {
        // The options of the last row still hold, two pages with a step of 2, so the second page
        // asked for is number 3, which is not served.
        Run("c");
        FAIL() << "no error";
    } catch (const SearchError& e) {
        EXPECT_EQ(e.Where(), "in the page request for c, page 3 (http://x/?t=c&p=3)");
    }
}

// With 'pages' a destination's pages also end, and the run goes on, at a page after the first that
// answers an error status, and at a page whose blocks all were blocks of the page before it (not
// judged again); the first page's error status still ends the run.
TEST_F(RunSearchTest, ADestinationsPagesEndAtAnErrorStatusOrTheSamePageAgain) {
    // The page reports compared below read "destination, page n", the address, blocks/start lines,
    // and why the pages ended.
    profile.DataUrl = u"http://x/?t=[DESCITY]&p=[PAGE]";
    // More pages than any row serves, so the limit itself does not end the pages in the table.
    profile.Options.Pages = 9;
    const std::string notFound = "HTTP/1.1 404 Not Found";
    // In the second row a2 holds a1's two blocks in the other order and ends the pages; b1 is
    // judged although a1 had the same block, as each destination is compared on its own. In the
    // third row a2 starts with a known block, which is held back until "S hit 3" proves the page
    // new, and then both are judged.
    struct Row {
        const char* name;
        std::map<std::string, std::string> pages;    // "a1": destination a's page 1
        std::map<std::string, std::string> statuses; // the same, answered with this status
        StringList blocks;                           // the first lines of the blocks judged, in order
        StringList reports;                          // the page reports that end pages
    } rows[] = {
        {"an error status past the last page",
         {{"a1", "S hit a1\nE"}, {"a2", "S hit a2\nE"}, {"b1", "S hit b1\nE"}},
         {{"a3", notFound}, {"b2", "HTTP/1.1 500 Internal Server Error"}},
         {"S hit a1", "S hit a2", "S hit b1"},
         {"a, page 3 http://x/?t=a&p=3 0/0   ends: " + notFound,
          "b, page 2 http://x/?t=b&p=2 0/0   ends: HTTP/1.1 500 Internal Server Error"}},
        {"every page number answered with the same page",
         {{"a1", "S hit 1\nE\nS hit 2\nE"},
          {"a2", "S hit 2\nE\nS hit 1\nE"},
          {"a3", "S hit 3\nE"},
          {"b1", "S hit 1\nE"},
          {"b2", "S hit 1\nE"}},
         {},
         {"S hit 1", "S hit 2", "S hit 1"},
         {"a, page 2 http://x/?t=a&p=2 2/2   ends: same page", "b, page 2 http://x/?t=b&p=2 1/1   ends: same page"}},
        {"a page that repeats some blocks only goes on, its held-back blocks judged in order",
         {{"a1", "S hit 1\nE\nS hit 2\nE"},
          {"a2", "S hit 2\nE\nS hit 3\nE"},
          {"a3", "S hit 3\nE\nS hit 1\nE"},
          {"a4", ""},
          {"b1", ""}},
         {},
         {"S hit 1", "S hit 2", "S hit 2", "S hit 3", "S hit 3", "S hit 1"},
         {}},
    };
    for (const auto& row : rows) {
        fetcher.pages.clear();
        fetcher.statuses.clear();
        // Turns a short key into an address: "a3" is destination a, page 3. The destination must
        // be a single letter.
        const auto address = [](const std::string& key) {
            return "http://x/?t=" + key.substr(0, 1) + "&p=" + key.substr(1);
        };
        for (const auto& [key, body] : row.pages)
            fetcher.pages[address(key)] = body;
        // An address listed here answers with an error status, which ends a later page's
        // destination. That differs from an address not served, where the request itself fails.
        for (const auto& [key, status] : row.statuses)
            fetcher.statuses[address(key)] = status;
        evaluator.blocks.clear();
        host.pageReports.clear();
        // Every block in the table is a hit, so the hits must equal the blocks judged; a repeated
        // page judged again would raise the number.
        EXPECT_EQ(Run("a|b"), static_cast<int>(row.blocks.size())) << row.name;
        StringList judged, ends;
        for (const auto& block : evaluator.blocks)
            judged.push_back(block.front());
        // Pages that do not end anything are reported too, so just the reports with an ending are
        // picked out.
        for (const auto& report : host.pageReports)
            if (report.find(" ends: ") != std::string::npos)
                ends.push_back(report);
        EXPECT_EQ(judged, row.blocks) << row.name;
        EXPECT_EQ(ends, row.reports) << row.name;
    }

    // The last page 'pages' allows is still compared with the page before it.
    profile.Options.Pages = 2;
    // Page 2 is now both the last page allowed and, for destination a, a repetition of page 1.
    fetcher.pages.clear();
    fetcher.statuses.clear();
    fetcher.pages["http://x/?t=a&p=1"] = fetcher.pages["http://x/?t=a&p=2"] = "S hit 1\nE";
    fetcher.pages["http://x/?t=b&p=1"] = "S hit 2\nE";
    fetcher.pages["http://x/?t=b&p=2"] = "S hit 3\nE";
    evaluator.blocks.clear();
    host.pageReports.clear();
    // One hit from a's first page and one from each of b's two pages; a's second page adds none.
    EXPECT_EQ(Run("a|b"), 3);
    // Index 1 is the second page fetched. Its reason must be the same page, not the limit reached
    // at the same moment.
    EXPECT_EQ(host.pageReports[1], "a, page 2 http://x/?t=a&p=2 1/1   ends: same page");
    profile.Options.Pages = 9;

    // The first page's error status ends the run.
    fetcher.statuses["http://x/?t=a&p=1"] = notFound;
    try {
        Run("a|b");
        FAIL() << "no error";
    } catch (const SearchError& e) {
        EXPECT_EQ(e.what(), notFound);
        EXPECT_EQ(e.Where(), "in the page request for a, page 1 (http://x/?t=a&p=1)");
    }
    // The run ended at that request: neither a's second page nor destination b was fetched.
    EXPECT_EQ(fetcher.fetched.back(), "http://x/?t=a&p=1");
}

// With pagenext each later page is the one the page before names; a page naming none, or a token
// followed before for the destination, ends its pages; the last page 'pages' allows is noted when
// it still names a next page.
TEST_F(RunSearchTest, CursorPagesFollowTheTokenEachPageNames) {
    // The first page comes from the data address and later ones from nextUrl with the token put
    // in. Tokens are remembered per destination, so b may follow c2 after a did. In the link row
    // "&amp;" is decoded to "&", and "3" found on /list/2 leads to /list/3. The blocks within a
    // row are numbered differently, so no page is taken for a repetition of the one before.
    const struct Row {
        const char* name;
        std::u16string pageNext, nextUrl;
        int pages;
        bool json;
        std::string urlCharset;
        std::map<std::string, std::string> bodies; // address -> body
        StringList fetched;
        StringList ends; // page reports that end pages
    } rows[] = {
        {"a pattern's token into nexturl; a page without one ends the pages",
         u"next=(\\w+)",
         u"http://x/?t=[DESCITY]&c=[NEXT]",
         9,
         false,
         "",
         {{"http://x/?t=a", "S hit 1\nE\nnext=c2"},
          {"http://x/?t=a&c=c2", "S hit 2\nE\nnext=c3"},
          {"http://x/?t=a&c=c3", "S hit 3\nE\nthe end"},
          {"http://x/?t=b", "S hit 4\nE\nnext=c2"},
          {"http://x/?t=b&c=c2", "S hit 5\nE"}},
         {"http://x/?t=a", "http://x/?t=a&c=c2", "http://x/?t=a&c=c3", "http://x/?t=b", "http://x/?t=b&c=c2"},
         {}},
        {"a token followed before ends the pages",
         u"next=(\\w+)",
         u"http://x/?t=[DESCITY]&c=[NEXT]",
         9,
         false,
         "",
         {{"http://x/?t=a", "S hit 6\nE\nnext=c2"},
          {"http://x/?t=a&c=c2", "S hit 7\nE\nnext=c3"},
          {"http://x/?t=a&c=c3", "S hit 8\nE\nnext=c2"},
          {"http://x/?t=b", ""}},
         {"http://x/?t=a", "http://x/?t=a&c=c2", "http://x/?t=a&c=c3", "http://x/?t=b"},
         {}},
        {"pages stays the most pages, and the run says it stopped there",
         u"next=(\\w+)",
         u"http://x/?t=[DESCITY]&c=[NEXT]",
         2,
         false,
         "",
         {{"http://x/?t=a", "S hit 9\nE\nnext=c2"},
          {"http://x/?t=a&c=c2", "S hit 10\nE\nnext=c3"},
          {"http://x/?t=b", ""}},
         {"http://x/?t=a", "http://x/?t=a&c=c2", "http://x/?t=b"},
         {"a, page 2 http://x/?t=a&c=c2 1/1   ends: pages"}},
        {"a link resolved against the page's address, its references decoded",
         u"href=\"([^\"]*)\"",
         u"[NEXT]",
         9,
         false,
         "",
         {{"http://x/?t=a", "S hit 11\nE\n<a href=\"/list/2?t=a&amp;s=1\">"},
          {"http://x/list/2?t=a&s=1", "S hit 12\nE\n<a href=\"3\">"},
          {"http://x/list/3", "S hit 13\nE"},
          {"http://x/?t=b", ""}},
         {"http://x/?t=a", "http://x/list/2?t=a&s=1", "http://x/list/3", "http://x/?t=b"},
         {}},
        {"a token percent-encoded as urlcharset says",
         u"next=(.+)",
         u"http://x/?t=[DESCITY]&c=[NEXT]",
         9,
         false,
         "utf-8",
         {{"http://x/?t=a", "S hit 14\nE\nnext=上 2"},
          {"http://x/?t=a&c=%E4%B8%8A%202", "S hit 15\nE"},
          {"http://x/?t=b", ""}},
         {"http://x/?t=a", "http://x/?t=a&c=%E4%B8%8A%202", "http://x/?t=b"},
         {}},
        {"a JSON page's token at its dotted path",
         u"data.next",
         u"http://x/?t=[DESCITY]&c=[NEXT]",
         9,
         true,
         "",
         {{"http://x/?t=a", R"({"items":[{"t":"hit"}],"data":{"next":"c2"}})"},
          {"http://x/?t=a&c=c2", R"({"items":[{"t":"hit 2"}],"data":{"next":null}})"},
          {"http://x/?t=b", R"({"items":[]})"}},
         {"http://x/?t=a", "http://x/?t=a&c=c2", "http://x/?t=b"},
         {}},
    };
    for (const auto& row : rows) {
        // The profile is made anew for each row, so that options such as Json do not carry over. A
        // JSON listing becomes lines between "{" and "}", hence those keys.
        profile =
            row.json ? Profile(u"{", u"}", u"http://x/?t=[DESCITY]") : Profile(u"S", u"E", u"http://x/?t=[DESCITY]");
        profile.Options.PageNext = row.pageNext;
        profile.Options.NextUrl = row.nextUrl;
        profile.Options.Pages = row.pages;
        profile.Options.UrlCharset = row.urlCharset;
        if (row.json)
            profile.Options.Json = "items";
        // Replaces all served pages, so a request for an address outside the row fails the run.
        fetcher.pages = row.bodies;
        fetcher.fetched.clear();
        host.pageReports.clear();
        // The hits are not compared: the fetched addresses and the reports are what these rows are
        // about, and JSON listings give no hit with this evaluator.
        Run("a|b");
        EXPECT_EQ(fetcher.fetched, row.fetched) << row.name;
        StringList ends;
        for (const auto& report : host.pageReports)
            if (report.find(" ends: ") != std::string::npos)
                ends.push_back(report);
        EXPECT_EQ(ends, row.ends) << row.name;
    }
}

// A site that searches by date: a fetch per destination and date piece, the piece written as
// dateformat says and encoded as urlcharset says; an empty date box gives one fetch.
TEST_F(RunSearchTest, ASiteThatSearchesByDateHasAPagePerDatePiece) {
    // Dates without a year are taken as today or later: from 4 January 2027, "2-5" is 2027-02-05,
    // while "1-3" has passed and becomes 2028-01-03.
    today = CalendarDay{2027, 1, 4};
    // The order is all dates of the first destination, then all of the second. An address without
    // [DESCITY] is the same for both and is fetched once per date; one without [DATE] is fetched
    // once per destination, however many dates are given.
    const struct Row {
        const char* name;
        std::u16string dataUrl, dateFormat;
        std::string urlCharset, dates;
        StringList fetched;
    } rows[] = {
        {"each piece in turn, written as dateformat says; a piece that is no date as typed",
         u"http://x/?t=[DESCITY]&d=[DATE]",
         u"yyyy-mm-dd",
         "",
         "2-5|1-3|明天",
         {"http://x/?t=a&d=2027-02-05", "http://x/?t=a&d=2028-01-03", "http://x/?t=a&d=明天",
          "http://x/?t=b&d=2027-02-05", "http://x/?t=b&d=2028-01-03", "http://x/?t=b&d=明天"}},
        {"encoded as urlcharset says",
         u"http://x/?t=[DESCITY]&d=[DATE]",
         u"m月d日",
         "utf-8",
         "2-5",
         {"http://x/?t=a&d=2%E6%9C%885%E6%97%A5", "http://x/?t=b&d=2%E6%9C%885%E6%97%A5"}},
        {"without dateformat the piece as typed",
         u"http://x/?t=[DESCITY]&d=[DATE]",
         u"",
         "",
         "2-5",
         {"http://x/?t=a&d=2-5", "http://x/?t=b&d=2-5"}},
        {"an empty date box: one fetch, [DATE] empty",
         u"http://x/?t=[DESCITY]&d=[DATE]",
         u"yyyy-mm-dd",
         "",
         "",
         {"http://x/?t=a&d=", "http://x/?t=b&d="}},
        {"a board of one date for all destinations: one fetch per date",
         u"http://x/?d=[DATE]",
         u"mm-dd",
         "",
         "2-5|2-6",
         {"http://x/?d=02-05", "http://x/?d=02-06"}},
        {"without [DATE] one fetch per destination",
         u"http://x/?t=[DESCITY]",
         u"yyyy-mm-dd",
         "",
         "2-5|2-6",
         {"http://x/?t=a", "http://x/?t=b"}},
    };
    for (const auto& row : rows) {
        profile = Profile(u"S", u"E", row.dataUrl);
        profile.Options.DateFormat = row.dateFormat;
        profile.Options.UrlCharset = row.urlCharset;
        fetcher.pages.clear();
        // Serves exactly the expected addresses, one hit on each. A wrongly built address fails
        // the run, and the hits equal the number of fetches.
        for (const auto& address : row.fetched)
            fetcher.pages[address] = "S hit " + address + "\nE";
        fetcher.fetched.clear();
        EXPECT_EQ(Run("a|b", row.dates), static_cast<int>(row.fetched.size())) << row.name;
        EXPECT_EQ(fetcher.fetched, row.fetched) << row.name;
    }
}

// An empty destination list still means one request, with both places empty. The separator goes
// into the list even without a hit.
TEST_F(RunSearchTest, NoHitsShowNoBalloon) {
    fetcher.pages["http://x/?f=&t="] = "";
    EXPECT_EQ(Run(""), 0);
    EXPECT_EQ(host.results, StringList{std::string(kSeparatorLine)});
    EXPECT_TRUE(host.balloons.empty());
}

TEST_F(RunSearchTest, DepartureIsReadAnewForEveryDestination) {
    host.departure = "A";
    // The page needs lines, because the departure is changed while events are let through, and
    // that happens once per line.
    fetcher.pages["http://x/?f=A&t=1"] = "x\ny";
    fetcher.pages["http://x/?f=B&t=2"] = "";
    // Runs while the first page is being read, after its address was built with "A".
    host.onEvents = [&] { host.departure = "B"; };
    Run("1|2");
    // If the departure were read once at the start, the second address would hold "A", which is
    // not served, and the run would fail.
    EXPECT_EQ(fetcher.fetched, (StringList{"http://x/?f=A&t=1", "http://x/?f=B&t=2"}));
}

TEST_F(RunSearchTest, AFailingPageEndsTheRunAfterTheEndSteps) {
    // Three hits before the failure, to show that they are still announced.
    fetcher.pages["http://x/?f=&t=a"] = "S hit\nE\nS hit\nE\nS hit\nE";
    // "b" is not served: the second request fails like a 404.
    try {
        Run("a|b|c");
        FAIL() << "no error";
    } catch (const SearchError& e) {
        // The message is passed on unchanged, and the place is kept apart from it in Where().
        // Without the pages option the place names no page number.
        EXPECT_STREQ(e.what(), "HTTP/1.1 404 Not Found");
        EXPECT_EQ(e.Where(), "in the page request for b (http://x/?f=&t=b)");
    }
    // Destination c is not asked for after b has failed.
    EXPECT_EQ(fetcher.fetched.size(), 2u);
    EXPECT_EQ(host.results.front(), kSeparatorLine);
    // The end steps run although an error is on its way to the caller, so the user still learns of
    // the hits found.
    ASSERT_EQ(host.balloons.size(), 1u);
    EXPECT_EQ(host.balloons[0].second, "有3张票");
}

// The report's pair of numbers is blocks/start lines. Page a gives 1/3: its second start line is
// dropped at the third, and the third at the end of the page.
TEST_F(RunSearchTest, EachPageIsReportedWithWhatItGave) {
    fetcher.pages["http://x/?f=&t=a"] = "S hit\nE\nS\nS\nx";
    // The page names gbk but is read as UTF-8, which the report marks with "gbk!".
    fetcher.pages["http://x/?f=&t=b"] = "<meta charset=\"gbk\">\nnothing";
    Run("a|b");
    EXPECT_EQ(host.pageReports, (StringList{"a http://x/?f=&t=a 1/3  ", "b http://x/?f=&t=b 0/0 gbk! "}));

    // A JSON page: its listings, or why there are none; invalid JSON ends the run.
    profile = Profile(u"{", u"}");
    // The path of the array that holds the listings. Page c has two of them, page d has no such
    // member, and page e is not valid JSON.
    profile.Options.Json = "list";
    fetcher.pages["http://x/?f=&t=c"] = R"({"list":[{"t":"hit"},{"t":"no"}]})";
    fetcher.pages["http://x/?f=&t=d"] = R"({"error":"busy"})";
    fetcher.pages["http://x/?f=&t=e"] = R"({"list":[}})";
    host.pageReports.clear();
    // The inner try checks where the error arose and throws it again, so that EXPECT_THROW still
    // sees its type and also notices when nothing is thrown.
    EXPECT_THROW(
        {
            try {
                Run("c|d|e");
            } catch (const SearchError& e) {
                // The place says "the page for" and not "the page request for", since the request
                // succeeded and the content failed.
                EXPECT_EQ(e.Where(), "in the page for e (http://x/?f=&t=e)");
                throw;
            }
        },
        SearchError);
    // Page d is reported with its reason and the run goes on; page e ends the run before it gets a
    // report.
    EXPECT_EQ(host.pageReports,
              (StringList{"c http://x/?f=&t=c 2/2  ", "d http://x/?f=&t=d 0/0  holds no JSON value at 'list'"}));
    // The last block judged is c's second listing, as d and e gave none. A member is written as
    // name=value on a line of its own.
    EXPECT_EQ(evaluator.blocks.back(), (StringList{"{", "t=no", "}"}));
}

TEST_F(RunSearchTest, AnEvaluationErrorStopsTheRunAtOnce) {
    fetcher.pages["http://x/?f=&t="] = "S hit\nE\nS hit\nE\nS hit\nE";
    // The index counts from 0, so the second block fails, which Where() names "block 2".
    evaluator.failAtBlock = 1;
    try {
        Run("");
        // Unlike FAIL, this does not leave the test, so the checks after the try still run.
        ADD_FAILURE() << "no error";
    } catch (const SearchError& e) { // the message as it was, and where it arose
        EXPECT_STREQ(e.what(), "List index out of bounds (3)");
        // The text ends in a blank because the destination's name, which comes last, is empty
        // here.
        EXPECT_EQ(e.Where(), "in block 2 of the page for ");
    }
    // The first block was recorded, the second failed before being recorded, and the third was not
    // judged.
    EXPECT_EQ(evaluator.blocks.size(), 1u);
    ASSERT_EQ(host.balloons.size(), 1u);
    EXPECT_EQ(host.balloons[0].second, "有1张票");
}

TEST_F(RunSearchTest, BadBytesCostNoListings) {
    // A four-byte character and a stray byte on the page: the listings around them still count.
    fetcher.pages["http://x/?f=&t="] = "S hit \xF0\x9F\x98\x80\nE\n\xFF\nS hit\nE";
    // The four-byte character is in a block's first line and the stray byte on a line between the
    // blocks; neither may cost one of the two hits.
    EXPECT_EQ(Run(""), 2);
    // A NUL ends the page text.
    fetcher.pages["http://x/?f=&t="] = std::string("S hit\nE\n\0S hit\nE", 16);
    // The length 16 keeps the NUL and the second block in the string, so a count of 1 shows that
    // the run stopped at the NUL.
    EXPECT_EQ(Run(""), 1);
}

TEST_F(RunSearchTest, AStopRequestEndsTheRunWithTheEndSteps) {
    fetcher.pages["http://x/?f=&t="] = "S hit\nE\nS hit\nE";
    // The page has four lines. The third event comes after the first block was judged and before
    // the second begins.
    host.stopAfterEvents = 3;
    // The stop reaches the caller as RunStopped, not as a hit count or a SearchError.
    EXPECT_THROW(Run(""), RunStopped);
    EXPECT_EQ(evaluator.blocks.size(), 1u);
    // The separator is one of the end steps, so its presence shows that they ran although the run
    // was stopped.
    EXPECT_EQ(host.results.front(), kSeparatorLine);
}

} // namespace
} // namespace tw

namespace tw {
namespace {

// No time is measured here; work that grows with the square of the page size would show as a test
// that takes far too long.
TEST(BlockGatherer, LargeDegeneratePagesStayLinear) {
    // 8 MB without a line break, and 8 MB of nothing but line breaks.
    const SiteProfile profile = Profile(u"S", u"E");
    // 8 << 20 is 8,388,608 characters. The single line holds both keys and is therefore one block.
    EXPECT_EQ(Gather(profile, "S" + std::string(8 << 20, 'x') + "E").size(), 1u);
    // Every line is empty and none holds the start key, so this is the cost of the line loop
    // alone.
    EXPECT_TRUE(Gather(profile, std::string(8 << 20, '\n')).empty());
    // The same empty lines inside an open block: each is dropped, and the end line after them
    // still closes the block.
    EXPECT_EQ(Gather(profile, "S" + std::string(8 << 20, '\n') + "E").size(), 1u);
}

} // namespace
} // namespace tw
