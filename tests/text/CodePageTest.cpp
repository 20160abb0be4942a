#include "text/CodePage.hpp"

#include "TestPlatform.hpp"

#include <gtest/gtest.h>

namespace tw {
namespace {

const std::string kBeijingUtf8 = "\xE5\x8C\x97\xE4\xBA\xAC"; // 北京
const std::string kBeijingGbk = "\xB1\xB1\xBE\xA9";
const std::string kFffdUtf8 = "\xEF\xBF\xBD";

TEST(CodePage, RoundTripsChineseUnderUtf8AndGbk) {
    const CodePage utf8 = CodePage::Utf8(), gbk = CodePage::Gbk();
    EXPECT_EQ(utf8.ToUtf16(kBeijingUtf8), u"北京");
    EXPECT_EQ(gbk.ToUtf16(kBeijingGbk), u"北京");
    EXPECT_EQ(gbk.FromUtf16(u"北京"), kBeijingGbk);
    EXPECT_EQ(utf8.FromUtf16(u"北京"), kBeijingUtf8);
}

TEST(CodePage, ReplacesWhatItCannotConvert) {
    const CodePage gbk = CodePage::Gbk();
    // An emoji has no GBK form: it becomes a substitute, never a lost or cut text.
    const std::string out = gbk.FromUtf16(u"a\U0001F600b");
    EXPECT_EQ(out.front(), 'a');
    EXPECT_EQ(out.back(), 'b');
    EXPECT_GT(out.size(), 2u);
    // A lone GBK lead byte reads as the conversion's replacement: U+FFFD from iconv, the code
    // page's default character "?" from Windows.
    EXPECT_EQ(gbk.ToUtf16("a\xB1"), testing::kWindows ? u"a?" : u"a\uFFFD");
    EXPECT_EQ(CodePage::Utf8().FromUtf16(std::u16string(1, char16_t(0xD800))), kFffdUtf8);
}

TEST(DecodeUtf8Body, KeepsThePageAroundBadBytes) {
    struct Row {
        std::string body;
        std::string utf8;
    } rows[] = {
        {"plain", "plain"},
        {kBeijingUtf8, kBeijingUtf8},
        {"a\xF0\x9F\x98\x80z", "a\xF0\x9F\x98\x80z"},      // four-byte sequence decodes
        {"a\x80z", "a" + kFffdUtf8 + "z"},                 // stray continuation byte
        {"a\xE5\x8Cz", "a" + kFffdUtf8 + kFffdUtf8 + "z"}, // cut sequence
        {"a\xE5\x8C", "a" + kFffdUtf8 + kFffdUtf8},        // cut by the end of the body
        {"\xFF", kFffdUtf8},
        {std::string("a\0b", 3), std::string("a\0b", 3)}, // NUL passes; the line split stops there
        {"", ""},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(DecodeUtf8Body(row.body, CodePage::Utf8()), row.utf8) << ::testing::PrintToString(row.body);
        // Under GBK the same page reads as the same characters.
        const CodePage gbk = CodePage::Gbk();
        EXPECT_EQ(DecodeUtf8Body(row.body, gbk), gbk.FromUtf16(CodePage::Utf8().ToUtf16(row.utf8)))
            << ::testing::PrintToString(row.body);
    }
    EXPECT_EQ(DecodeUtf8Body(kBeijingUtf8 + "\xFF", CodePage::Gbk()), kBeijingGbk + "?");
}

} // namespace
} // namespace tw
