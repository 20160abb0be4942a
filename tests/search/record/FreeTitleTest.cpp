// The title test with and without the profile's 'freetitle' switch, on titles as real listings write
// them, under UTF-8 and under GBK.
#include "search/record/RecordEvaluator.hpp"

#include "search/FakeHost.hpp"
#include "search/profile/ProfileFixture.hpp"
#include "text/Collation.hpp"

#include <gtest/gtest.h>

namespace tw {
namespace {

SiteProfile TitleProfile(int freeTitle) {
    SiteProfile p = testing::LineColumnsProfile("t", "u", "p");
    p.Options.FreeTitle = freeTitle;
    return p;
}

TEST(FreeTitle, RealTitlesWithAndWithoutTheSwitch) {
    struct Row {
        std::u16string title;
        std::u16string date;
        bool plain; // the title test without the switch
        bool free;  // with it
    } rows[] = {
        {u"北京-上海 12-25", u"12-25", true, true},
        {u"出2张12-25 北京-上海", u"12-25", false, true}, // the date first
        {u"北京到上海 12月25日", u"12-25", false, true},
        {u"北京→上海 12/25 硬卧", u"12-25", false, true},
        {u"北京至上海 12.25", u"12-25", false, true},
        {u"北京->上海 12月25号", u"12-25", false, true},
        {u"北京 去 上海 12-25", u"12-25", false, true},
        {u"北京－上海 12-25", u"12-25", false, true},
        {u"北京~上海 12-25", u"12-25", false, true},
        {u"北京——上海 12-25", u"12-25", false, true},
        {u"北京西-上海虹桥 12-25", u"12-25", false, true}, // station suffixes
        {u"北京南站到上海 12-25", u"12-25", false, true},
        {u"北京-上海 01-05", u"1-5", false, true}, // zero-padded
        {u"1月5日 北京-上海", u"01-05", false, true},
        {u"12月25日北京到上海", u"12月25日", false, true}, // the date box written the Chinese way
        // never a hit
        {u"北京-上海 12-25", u"2-5", false, false},
        {u"北京-上海 12-5", u"2-5", true, false}, // "2-5" inside "12-5"
        {u"北京-上海 2-51", u"2-5", true, false},
        {u"北京-上海 11-5", u"1-5", true, false},
        {u"北京-上海 12-250", u"12-25", true, false},
        {u"北京-上海 12-26", u"12-25", false, false},
        {u"上海-北京 12-25", u"12-25", false, false},  // 北京 as the destination
        {u"上海到北京 12-25", u"12-25", false, false}, // 上海 as the departure
        {u"南京-上海 12-25", u"12-25", false, false},
        {u"北京-广州 上海 12-25", u"12-25", false, false},
        {u"北京 上海 12-25", u"12-25", false, false}, // no separator
        // a date box text that is no month and day is plain text
        {u"北京到上海 圣诞节", u"圣诞", false, true},
        {u"北京到上海 12-25", u"", false, true},
    };
    for (const CodePage& cp : {CodePage::Utf8(), CodePage::Gbk()}) {
        const Collation collation("zh_CN", cp);
        for (int freeTitle : {0, 1}) {
            const SiteProfile profile = TitleProfile(freeTitle);
            testing::FakeHost host;
            host.departure = cp.FromUtf16(u" 北京 ");
            int n = 0;
            for (const auto& row : rows) {
                RecordEvaluator evaluator(profile, host, cp, collation);
                const std::string title = cp.FromUtf16(row.title);
                const StringList block{"S", "t: " + title, "u: " + std::to_string(++n), "p: 1", "E"};
                EXPECT_EQ(evaluator.EvaluateBlock(block, {cp.FromUtf16(u"上海")}, {cp.FromUtf16(row.date)}),
                          freeTitle ? row.free : row.plain)
                    << cp.Name() << " freetitle=" << freeTitle << " " << Utf16ToUtf8(row.title) << " / "
                    << Utf16ToUtf8(row.date);
            }
        }
    }
}

// Several destinations and dates: any destination with any date; the boxes' texts are plain.
TEST(FreeTitle, AnyDestinationWithAnyDate) {
    const CodePage cp = CodePage::Utf8();
    const Collation collation("zh_CN", cp);
    const SiteProfile profile = TitleProfile(1);
    testing::FakeHost host;
    host.departure = "北京";
    RecordEvaluator evaluator(profile, host, cp, collation);
    const auto hit = [&](const std::string& title, const StringList& dests, const StringList& dates) {
        static int n = 0;
        const std::string id = std::to_string(++n);
        return evaluator.EvaluateBlock({"S", "t: " + title, "u: " + id, "p: " + id, "E"}, dests, dates);
    };
    EXPECT_TRUE(hit("北京到广州 2-6", {"上海", "广州"}, {"2-5", "2-6"}));
    EXPECT_FALSE(hit("北京到广州 2-7", {"上海", "广州"}, {"2-5", "2-6"}));
    EXPECT_TRUE(hit("北京到 广州 2-5", {" 广州 "}, {" 2-5 "})); // trimmed
    EXPECT_FALSE(hit("北京到上x海 2-5", {"上.海"}, {"2-5"}));   // no pattern: "." is a dot
    EXPECT_FALSE(hit("北京到上海 2-5", {"上(海"}, {"2-5"}));    // and raises no error
}

} // namespace
} // namespace tw
