// The profile's 'entities' switch as the search reads a page: reshaped, then cut into blocks whose
// lines have their character references decoded.
#include "search/page/BlockGatherer.hpp"
#include "search/page/CharacterReferences.hpp"
#include "search/page/PageReshape.hpp"

#include "search/FakeHost.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <random>

namespace tw {
namespace {

struct Switches {
    int breakTags = 0;
    std::optional<std::string> json;
    std::string pageCharset; // empty: the code page's own
};

std::vector<StringList> Blocks(std::u16string start, std::u16string end, Switches switches, std::string page,
                               const CodePage& codePage = CodePage::Utf8()) {
    SiteProfile profile;
    profile.StartKey = std::move(start);
    profile.EndKey = std::move(end);
    profile.Options.Entities = 1;
    profile.Options.BreakTags = switches.breakTags;
    profile.Options.Json = switches.json;
    profile.Options.PageCharset = !switches.pageCharset.empty() ? switches.pageCharset
                                  : codePage.IsUtf8()           ? "utf-8"
                                                                : "gbk";
    testing::FakeHost host;
    std::vector<StringList> blocks;
    PageReshaper(profile, codePage).Reshape(page, "");
    BlockGatherer(profile, codePage).Gather(page, host, [&](const StringList& b) { blocks.push_back(b); });
    return blocks;
}

TEST(OccursOutsideReferences, KeysBeginAndEndOutsideReferences) {
    struct Row {
        const char* text;
        const char* key;
        bool occurs;
    } rows[] = {
        {"&#xA0;", "x", false},
        {"&#xA0; x", "x", true},
        {"a&amp;b", "&", false},
        {"a&b", "&", true},
        {"a&amp;b", "a&amp;b", true},
        {"&amp;", "amp;", false},
        {"&amp;amp;", "amp;", true},
        {"&amp", "amp", true},
        {"&lt;li&gt;", "li", true},
        {"&lt;li&gt;", "<li>", false},
        {"&unknown;", "known", true},
        {"x", "", false},
        {"&Rcy;&nbsp;上 &#19978;", "上", true},
        {"&#19978;", "上", false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(OccursOutsideReferences(row.text, row.key), row.occurs) << row.text << " " << row.key;
        EXPECT_EQ(OccursOutsideReferences(Utf8ToUtf16(row.text), Utf8ToUtf16(row.key)), row.occurs)
            << row.text << " " << row.key;
    }
}

TEST(BlockGatherer, ReferencesAreDecodedInBlockLinesAndNeverMakeABlock) {
    const std::u16string ticket = u"<div class=\"ticket\">";
    // Two listings, the first one's note quoting the start key as text.
    const std::string quotedStart = "<div class=\"ticket\">\n<h3>A</h3>\n<p>copy &lt;div class=&quot;ticket&quot;&gt; "
                                    "here</p>\n</div>\n<div class=\"ticket\">\n<h3>B</h3>\n</div>\n";
    struct Row {
        const char* name;
        std::u16string start, end;
        Switches switches;
        std::string page;
        std::vector<StringList> blocks;
    } rows[] = {
        {"a quoted start key is the note's text",
         ticket,
         u"</div>",
         {},
         quotedStart,
         {{"<div class=\"ticket\">", "<h3>A</h3>", "<p>copy <div class=\"ticket\"> here</p>", "</div>"},
          {"<div class=\"ticket\">", "<h3>B</h3>", "</div>"}}},
        {"a quoted end key does not end the block",
         u"<li>",
         u"</li>",
         {},
         "<li>\na &lt;/li&gt; b\nc\n</li>",
         {{"<li>", "a </li> b", "c", "</li>"}}},
        {"a key only partly written as a reference",
         ticket,
         u"</div>",
         {},
         "<div class=&quot;ticket\">\nx\n</div>\n<div class=\"ticket\">\ny\n</div>",
         {{"<div class=\"ticket\">", "y", "</div>"}}},
        {"a key found as the page writes it",
         u"<li title=\"A &amp; B\">",
         u"</li>",
         {},
         "<li title=\"A &amp; B\">\n</li>",
         {{"<li title=\"A & B\">", "</li>"}}},
        // Decoded into blanks: trimmed, and a line left blank stays out of its block.
        {"key letters inside a reference's name",
         u"S",
         u"nbsp",
         {},
         "S\n&nbsp;a&#xA0;\nb nbsp",
         {{"S", "a", "b nbsp"}}},
        {"no-break spaces at the edges", u"S", u"E", {}, "S\n&nbsp;x&#9;&nbsp;\n &nbsp; \nE&nbsp;", {{"S", "x", "E"}}},
        {"tags broken, then the block lines decoded",
         u"<li>",
         u"</li>",
         {1, std::nullopt, ""},
         "<li>&lt;b&gt;x&amp;y &lt;/li&gt;</li><li>z</li>",
         {{"<li><b>x&y </li>", "</li>"}, {"<li>z", "</li>"}}},
        {"JSON lines, then the block lines decoded",
         u"{",
         u"}",
         {1, "", ""},
         R"([{"t":"<i>a&amp;b</i>","u":"&#125;"},{"t":"&#123;"}])",
         {{"{", "t=<i>a&b</i>", "u=}", "}"}, {"{", "t={", "}"}}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Blocks(row.start, row.end, row.switches, row.page), row.blocks) << row.name;
    // The page's character set is decoded before the references.
    EXPECT_EQ(Blocks(u"上", u"上", {0, std::nullopt, "gbk"}, CodePage::Gbk().FromUtf16(u"上&#x6d77;")),
              (std::vector<StringList>{{"上海"}}));

    // Under GBK the keys are looked for in the page's bytes and the lines decoded into GBK, after
    // the page's character set.
    const CodePage gbk = CodePage::Gbk();
    EXPECT_EQ(Blocks(u"车次", u"结束", {}, gbk.FromUtf16(u"车次&#x4e0a;\n&#32467;&#26463;\n海&nbsp;\n结束"), gbk),
              (std::vector<StringList>{
                  {gbk.FromUtf16(u"车次上"), gbk.FromUtf16(u"结束"), gbk.FromUtf16(u"海"), gbk.FromUtf16(u"结束")}}));
}

// Pages of pieces that no reference can make a key of (nor a tag): with 'entities' a page gives the
// blocks its decoded text gives without it, tags broken or not, under UTF-8 and GBK.
TEST(BlockGatherer, WithKeysNoReferenceMakesAPageGivesTheBlocksOfItsDecodedText) {
    const std::string pieces[] = {"<li>",  "</li>", "<b>",    "S",        "E",      "x",        " ",        "\t",
                                  "\n",    "\r",    "\r\n",   {"\0", 1},  "&amp;",  "&nbsp;",   "&#19978;", "&hellip;",
                                  "&#10;", "&#13;", "&#0;",   "&Tab;",    "&amp",   "&#x;",     "&",        "上",
                                  "<",     ">",     "&#xA0;", "&agrave;", "&#159;", "&NewLine;"};
    const std::u16string keys[][2] = {{u"<li>", u"</li>"}, {u"S", u"E"}, {u"x", u"E"}, {u"<b>", u"x"}};
    std::mt19937 random(1);
    testing::FakeHost host;
    const auto gather = [&](const SiteProfile& profile, const CodePage& codePage, std::string_view text) {
        std::vector<StringList> blocks;
        BlockGatherer(profile, codePage).Gather(text, host, [&](const StringList& b) { blocks.push_back(b); });
        return blocks;
    };
    for (int t = 0; t < 4000; ++t) {
        std::string page;
        for (auto n = random() % 40; n > 0; --n)
            page += pieces[random() % std::size(pieces)];
        SiteProfile profile;
        const auto& pair = keys[random() % std::size(keys)];
        profile.StartKey = pair[0];
        profile.EndKey = pair[1];
        profile.Options.BreakTags = static_cast<int>(random() % 2);
        profile.Options.EndAtStart = static_cast<int>(random() % 2);
        for (const CodePage& codePage : {CodePage::Utf8(), CodePage::Gbk()}) {
            const std::string text = codePage.FromUtf16(Utf8ToUtf16(page));
            profile.Options.Entities = 0;
            const auto decoded = gather(profile, codePage, DecodeCharacterReferences(text, codePage));
            profile.Options.Entities = 1;
            EXPECT_EQ(gather(profile, codePage, text), decoded)
                << codePage.Name() << " " << ::testing::PrintToString(page);
        }
    }
}

} // namespace
} // namespace tw
