#include "text/Collation.hpp"

#include <gtest/gtest.h>

namespace tw {
namespace {

const std::string kBeijingUtf8 = "\xE5\x8C\x97\xE4\xBA\xAC"; // 北京
const std::string kBeijingGbk = "\xB1\xB1\xBE\xA9";
const std::string kShanghaiUtf8 = "\xE4\xB8\x8A\xE6\xB5\xB7"; // 上海
const std::string kShanghaiGbk = "\xC9\xCF\xBA\xA3";

TEST(Collation, IgnoresLetterCaseOnly) {
    for (const CodePage& cp : {CodePage::Utf8(), CodePage::Gbk()}) {
        Collation collation("zh_CN", cp);
        EXPECT_EQ(collation.Compare("HTTP://A/1", "http://a/1"), 0);
        EXPECT_EQ(collation.SortKey("HTTP://A/1"), collation.SortKey("http://a/1"));
        EXPECT_NE(collation.SortKey("http://a/1"), collation.SortKey("http://a/2"));
        EXPECT_NE(collation.SortKey(""), collation.SortKey(" x"));
        const std::string beijing = cp.IsUtf8() ? kBeijingUtf8 : kBeijingGbk;
        const std::string shanghai = cp.IsUtf8() ? kShanghaiUtf8 : kShanghaiGbk;
        EXPECT_NE(collation.SortKey(beijing), collation.SortKey(shanghai)); // Chinese texts are read, not all "?"
        EXPECT_NE(collation.Compare(beijing, "beijing"), 0);
    }
}

// Letter case is the only difference ignored: width, kana, control characters, soft hyphens and
// accents all count.
TEST(Collation, NothingButLetterCaseIsIgnored) {
    const Collation collation("zh_CN", CodePage::Utf8());
    const std::pair<std::string, std::string> same[] = {
        {"HTTP://Example.COM/A", "http://example.com/a"},
        {"\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89"}, // ÉtÉ / éTÉ
        {"e\xCC\x81", "\xC3\xA9"},                  // e + combining acute / é
        {"\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1"},   // ΣΑ / σα
        {"\xEF\xBC\xA1", "\xEF\xBD\x81"},           // full-width A / a
        {"\xE2\x84\xAA"
         "M",
         "km"}, // Kelvin sign folds to k
    };
    for (const auto& [a, b] : same) {
        EXPECT_EQ(collation.SortKey(a), collation.SortKey(b)) << a << " / " << b;
        EXPECT_EQ(collation.Compare(a, b), 0) << a << " / " << b;
    }
    const std::pair<std::string, std::string> different[] = {
        {"\xEF\xBC\x91\xEF\xBC\x93\xEF\xBC\x98", "138"}, // full-width digits / ASCII
        {"\xEF\xBC\xA1", "a"},                           // full-width A / ASCII a
        {"\xE3\x81\x8B", "\xE3\x82\xAB"},                // hiragana ka / katakana ka
        {"138\x01"
         "00",
         "13800"}, // control byte
        {"13\xC2\xAD"
         "800",
         "13800"}, // soft hyphen
        {"a\tb", "ab"},
        {"\xC3\xA9", "e"}, // accents count
        {"stra\xC3\x9F"
         "e",
         "STRASSE"}, // sharp s folds to "ss", but the collator tells them apart
        {"\xE5\x8C\x97\xE4\xBA\xAC", "beijing"},
    };
    for (const auto& [a, b] : different) {
        EXPECT_NE(collation.SortKey(a), collation.SortKey(b)) << a << " / " << b;
        EXPECT_NE(collation.Compare(a, b), 0) << a << " / " << b;
    }
}

} // namespace
} // namespace tw
