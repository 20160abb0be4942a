// GB18030's four-byte forms, and the GB18030 code page built on them in the Windows build: the
// same texts as iconv gives in the Linux build.
#include "text/Gb18030.hpp"

#include "TestPlatform.hpp"
#include "text/CodePage.hpp"

#include <gtest/gtest.h>

namespace tw {
namespace {

using Form = std::array<unsigned char, 4>;

TEST(Gb18030, FourByteFormsAndTheirCharacters) {
    const struct {
        Form form;
        std::optional<char32_t> character;
    } rows[] = {
        {{0x81, 0x30, 0x81, 0x30}, U'\u0080'},     // the first form
        {{0x81, 0x30, 0x84, 0x36}, U'\u00A5'},     // after a run ends
        {{0x84, 0x31, 0xA4, 0x39}, U'\uFFFF'},     // the plane's last form
        {{0x81, 0x35, 0xF4, 0x37}, U'\uE7C7'},     // the form that swapped with U+1E3F
        {{0x84, 0x31, 0xA5, 0x30}, std::nullopt},  // past the plane's forms, before the other planes
        {{0x90, 0x30, 0x81, 0x30}, U'\U00010000'}, // the other planes' first
        {{0x94, 0x39, 0xFC, 0x36}, U'\U0001F600'}, {{0xE3, 0x32, 0x9A, 0x35}, U'\U0010FFFF'},
        {{0xE3, 0x32, 0x9A, 0x36}, std::nullopt}, // past U+10FFFF
        {{0x81, 0x29, 0x81, 0x30}, std::nullopt}, // second byte no digit
        {{0x81, 0x30, 0xFF, 0x30}, std::nullopt},
    };
    for (const auto& row : rows) {
        const auto& f = row.form;
        EXPECT_EQ(gb18030::FourByteCharacter(f[0], f[1], f[2], f[3]), row.character)
            << std::hex << int(f[0]) << int(f[2]);
        if (row.character) {
            EXPECT_EQ(gb18030::FourByteForm(*row.character), f);
        }
    }
    // Characters written in one or two bytes, surrogates and what is past Unicode have no such form.
    for (const char32_t c : {U'A', U'\u4E2D', U'\u20AC', U'\u1E3F', char32_t{0xD800}, char32_t{0x110000}})
        EXPECT_FALSE(gb18030::FourByteForm(c)) << std::hex << int(c);
}

// Every four-byte form of the Basic Multilingual Plane turns back into itself; on Linux each also
// reads as iconv reads it. (iconv's GB18030-2022 leaves 18 forms unassigned whose characters
// moved to the two-byte area; they keep their former characters here, as Windows has them.)
TEST(Gb18030, EveryPlaneFormRoundTripsAndMatchesIconv) {
    const CodePage gb18030 = CodePage::Named("GB18030");
    int unassignedByIconv = 0;
    for (unsigned b1 = 0x81; b1 <= 0x84; ++b1)
        for (unsigned b2 = 0x30; b2 <= 0x39; ++b2)
            for (unsigned b3 = 0x81; b3 <= 0xFE; ++b3)
                for (unsigned b4 = 0x30; b4 <= 0x39; ++b4) {
                    const Form form{static_cast<unsigned char>(b1), static_cast<unsigned char>(b2),
                                    static_cast<unsigned char>(b3), static_cast<unsigned char>(b4)};
                    const auto c = gb18030::FourByteCharacter(form[0], form[1], form[2], form[3]);
                    if (!c)
                        continue;
                    ASSERT_EQ(gb18030::FourByteForm(*c), form) << std::hex << int(*c);
                    if (testing::kWindows)
                        continue;
                    const std::string bytes(form.begin(), form.end());
                    if (!gb18030.Reads(bytes)) {
                        ++unassignedByIconv;
                        continue;
                    }
                    ASSERT_EQ(gb18030.ToUtf16(bytes), std::u16string(1, static_cast<char16_t>(*c)))
                        << std::hex << int(*c);
                }
    EXPECT_LE(unassignedByIconv, 18);
}

TEST(Gb18030, CodePageReadsAndWritesMixedText) {
    const CodePage gb18030 = CodePage::Named("gb18030");
    // 北, the euro sign, U+1E3F, U+0080 and an emoji in four bytes, then bytes that start no
    // character: 80 and FF alone, a four-byte form cut off at the end.
    const std::string good = "a\xB1\xB1\xA2\xE3\xA8\xBC\x81\x30\x81\x30\x94\x39\xFC\x36";
    const std::u16string text = u"a北€\u1E3F\u0080\U0001F600";
    EXPECT_TRUE(gb18030.Reads(good));
    EXPECT_EQ(gb18030.ToUtf16(good), text);
    EXPECT_EQ(gb18030.FromUtf16(text), good);
    EXPECT_FALSE(gb18030.Reads(good + "\x80"));
    EXPECT_EQ(gb18030.ToUtf16("\x80z\xFF\xB1\xB1\x81\x30"), u"\uFFFDz\uFFFD北\uFFFD0");
    EXPECT_EQ(gb18030.FromUtf16(std::u16string(1, char16_t(0xD800)) + u"z"), "?z");
}

} // namespace
} // namespace tw
