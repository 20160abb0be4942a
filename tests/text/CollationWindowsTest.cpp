#include "text/Collation.hpp"

#include <gtest/gtest.h>

namespace tw {
namespace {

// The system's sort keys with letter case ignored, and only that: accents, character width and
// the two kana scripts still tell texts apart.
TEST(Collation, SystemSortKeysIgnoreLetterCaseOnly) {
    const struct {
        std::u16string a, b;
        bool same;
    } rows[] = {
        {u"HTTP://A/1", u"http://a/1", true},
        {u"e", u"\u00E9", false},      // é
        {u"a", u"\uFF41", false},      // full-width a
        {u"\u3042", u"\u30A2", false}, // hiragana and katakana a
        {u"北京", u"北京", true},
        {u"北京", u"南京", false},
    };
    for (const CodePage& cp : {CodePage::Utf8(), CodePage::Gbk()}) {
        for (const auto& locale : {std::string("zh_CN"), std::string()}) {
            const Collation collation(locale, cp);
            for (const auto& row : rows) {
                const std::string a = cp.FromUtf16(row.a), b = cp.FromUtf16(row.b);
                EXPECT_EQ(collation.Compare(a, b) == 0, row.same) << cp.Name() << " " << a << " " << b;
                EXPECT_EQ(collation.SortKey(a) == collation.SortKey(b), row.same) << cp.Name() << " " << a << " " << b;
            }
        }
    }
}

} // namespace
} // namespace tw
