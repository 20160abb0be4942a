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

// Titles as sellers write them, each with the journey and date asked and the verdict a person
// would give. A row whose texts the code page cannot hold is read under UTF-8 only.
TEST(FreeTitle, TitlesAsPeopleWriteThem) {
    struct Row {
        std::u16string title;
        std::u16string from, to, date;
        bool hit;
    } rows[] = {
        // any station of the city
        {u"北京丰台-上海 2月5日", u"北京", u"上海", u"2-5", true},
        {u"北京朝阳站到上海 2-5", u"北京", u"上海", u"2-5", true},
        {u"北京市-上海市 2-5", u"北京", u"上海", u"2-5", true},
        {u"北京-上海虹桥 2-5", u"北京", u"上海", u"2-5", true},
        {u"北京西站 → 上海虹桥站 2-5", u"北京", u"上海", u"2-5", true},
        {u"北京丰台西站-上海 2-5", u"北京", u"上海", u"2-5", true},
        {u"北京火车站开往上海 2-5", u"北京", u"上海", u"2-5", true},
        {u"广州白云-北京 2-5", u"广州", u"北京", u"2-5", true},
        {u"北京南-上海虹桥 G1次 2月5日", u"北京", u"上海", u"2-5", true},
        {u"北京上海 2-5", u"北京", u"上海", u"2-5", false},         // no separator
        {u"北京到广州转上海 2-5", u"北京", u"上海", u"2-5", false}, // 广州 is no station of 北京
        // the separators in their widths
        {u"北京开往上海 2-5", u"北京", u"上海", u"2-5", true},
        {u"北京发往上海 2-5", u"北京", u"上海", u"2-5", true},
        {u"北京 to 上海 2-5", u"北京", u"上海", u"2-5", true},
        {u"北京 TO 上海 2-5", u"北京", u"上海", u"2-5", true},
        {u"北京=>上海 2-5", u"北京", u"上海", u"2-5", true},
        {u"北京 -> 上海 2-5", u"北京", u"上海", u"2-5", true},
        {u"北京-->上海 2-5", u"北京", u"上海", u"2-5", true},
        {u"北京—>上海 2-5", u"北京", u"上海", u"2-5", true},
        {u"北京⇒上海 2-5", u"北京", u"上海", u"2-5", true},
        {u"北京→上海 2-5", u"北京", u"上海", u"2-5", true},
        {u"北京－＞上海 2-5", u"北京", u"上海", u"2-5", true},
        {u"北京＝＞上海 2-5", u"北京", u"上海", u"2-5", true},
        {u"北京￫上海 2-5", u"北京", u"上海", u"2-5", true},
        {u"北京　到　上海 2-5", u"北京", u"上海", u"2-5", true},
        {u"北京 ～ 上海 2-5", u"北京", u"上海", u"2-5", true},
        {u"北京 = 上海 2-5", u"北京", u"上海", u"2-5", false},
        // both ways: the first leg written decides
        {u"上海-北京 2-5", u"北京", u"上海", u"2-5", false},
        {u"上海-北京 2-5", u"上海", u"北京", u"2-5", true},
        {u"北京-上海-北京 2-5", u"北京", u"上海", u"2-5", true},
        {u"北京-上海-北京 2-5", u"上海", u"北京", u"2-5", false},
        {u"上海-北京 往返 2-5", u"北京", u"上海", u"2-5", false},
        {u"上海-北京 往返 2-5", u"上海", u"北京", u"2-5", true},
        {u"北京到上海往返 2-5", u"北京", u"上海", u"2-5", true},
        {u"北京到上海往返 2-5", u"上海", u"北京", u"2-5", false},
        {u"上海虹桥-北京南 2-5", u"北京", u"上海", u"2-5", false},
        {u"北京-上海 2-5, 上海-北京 2-8", u"北京", u"上海", u"2-5", true},
        {u"上海-广州, 广州-上海 2-5", u"", u"上海", u"2-5", true}, // an empty departure names no way back
        // the forms of a date
        {u"北京-上海 2027-02-05", u"北京", u"上海", u"2-5", true},
        {u"北京-上海 2027/2/5", u"北京", u"上海", u"2-5", true},
        {u"北京-上海 2027.02.05", u"北京", u"上海", u"2-5", true},
        {u"北京-上海 2027年2月5日", u"北京", u"上海", u"2-5", true},
        {u"北京-上海 出发日期：2027-02-05", u"北京", u"上海", u"2-5", true},
        {u"北京-上海 2 月 5 日", u"北京", u"上海", u"2-5", true},
        {u"北京-上海 2月5号", u"北京", u"上海", u"2-5", true},
        {u"北京-上海 02-05", u"北京", u"上海", u"2-5", true},
        {u"北京-上海 二月五日", u"北京", u"上海", u"2-5", true},
        {u"北京-上海 二〇二七年二月五日", u"北京", u"上海", u"2-5", true},
        {u"北京-上海 十二月二十五日", u"北京", u"上海", u"12-25", true},
        {u"北京-上海 ２-５", u"北京", u"上海", u"2-5", true},
        {u"北京-上海 ２月５日", u"北京", u"上海", u"2-5", true},
        {u"北京-上海 2-5~2-8", u"北京", u"上海", u"2-8", true},
        {u"北京-上海 2/5-2/8", u"北京", u"上海", u"2-8", true},
        {u"北京-上海 2-5 二等座", u"北京", u"上海", u"2-5", true},
        {u"北京-上海 2月5日 2张", u"北京", u"上海", u"2-5", true},
        {u"北京-上海 2-5", u"北京", u"上海", u"二月五日", true}, // the date box in words
        {u"北京-上海 2月5日", u"北京", u"上海", u"２-５", true},
        // no date, or another
        {u"北京-上海 十二月五日", u"北京", u"上海", u"2-5", false},
        {u"北京-上海 二月十五日", u"北京", u"上海", u"2-5", false},
        {u"北京-上海 2月15日", u"北京", u"上海", u"2-5", false},
        {u"北京-上海 2027-12-05", u"北京", u"上海", u"2-5", false},
        {u"北京-上海 12-25", u"北京", u"上海", u"2-5", false},
        {u"北京-上海 2-5-8排", u"北京", u"上海", u"2-5", false},
        {u"北京-上海 2-5-8", u"北京", u"上海", u"5-8", false},
        {u"北京-上海 余票2/5张", u"北京", u"上海", u"2-5", false},
        {u"北京-上海 2.5折", u"北京", u"上海", u"2-5", false},
        {u"北京-上海 2.5 元", u"北京", u"上海", u"2-5", false},
        {u"北京-上海 3排2-5座", u"北京", u"上海", u"2-5", false},
        {u"北京-上海 ¥2.5", u"北京", u"上海", u"2-5", false},
        {u"北京-上海 票价：2.5", u"北京", u"上海", u"2-5", false},
    };
    for (const CodePage& cp : {CodePage::Utf8(), CodePage::Gbk()}) {
        const Collation collation("zh_CN", cp);
        const SiteProfile profile = TitleProfile(1);
        testing::FakeHost host;
        int n = 0;
        for (const auto& row : rows) {
            const auto held = [&](std::u16string_view text) { return cp.ToUtf16(cp.FromUtf16(text)) == text; };
            if (!held(row.title) || !held(row.date))
                continue;
            host.departure = cp.FromUtf16(row.from);
            RecordEvaluator evaluator(profile, host, cp, collation);
            const StringList block{"S", "t: " + cp.FromUtf16(row.title), "u: " + std::to_string(++n), "p: 1", "E"};
            EXPECT_EQ(evaluator.EvaluateBlock(block, {cp.FromUtf16(row.to)}, {cp.FromUtf16(row.date)}), row.hit)
                << cp.Name() << ": " << Utf16ToUtf8(row.title) << " for " << Utf16ToUtf8(row.from) << "→"
                << Utf16ToUtf8(row.to) << " on " << Utf16ToUtf8(row.date);
        }
    }
}

// Long titles of the shapes that make a reading go back over the same text (blanks, dashes, digits,
// numerals, the departure again and again): each is read once, and the verdict stays right.
TEST(FreeTitle, LongTitlesAreReadOnce) {
    constexpr std::size_t kLength = 200000;
    const auto repeat = [](const std::string& piece) {
        std::string text;
        while (text.size() < kLength)
            text += piece;
        return text;
    };
    struct Row {
        const char* name;
        std::string departure, title;
        bool hit;
    } rows[] = {
        {"blanks, no departure", "", std::string(kLength, ' ') + "-上海 2-5", true},
        {"blanks after the departure", "北京", "北京" + std::string(kLength, ' ') + "-上海 2-5", true},
        {"blanks and no separator", "", std::string(kLength, ' ') + "上海 2-5", false},
        {"dashes, no departure", "", repeat("-"), false},
        {"dashes and blanks", "北京", "北京" + repeat("- ") + "广州 2-5", false},
        {"the departure again and again", "北京", repeat("北京") + "-上海 2-5", true},
        {"station letters", "北京", repeat("北京丰台") + " 2-5", false},
        {"number chains", "北京", "北京-上海 " + repeat("2-"), false},
        {"numerals", "北京", "北京-上海 " + repeat("二十"), false},
        {"full-width blanks", "", repeat("　") + "到上海 2月5日", true},
    };
    const CodePage cp = CodePage::Utf8();
    const Collation collation("zh_CN", cp);
    const SiteProfile profile = TitleProfile(1);
    testing::FakeHost host;
    for (const auto& row : rows) {
        host.departure = row.departure;
        RecordEvaluator evaluator(profile, host, cp, collation);
        EXPECT_EQ(evaluator.EvaluateBlock({"S", "t: " + row.title, "u: 1", "p: 1", "E"}, {"上海"}, {"2-5"}), row.hit)
            << row.name;
    }
}

} // namespace
} // namespace tw
