/*
 * Checks on Windows that CodePage::FromLocale follows the ANSI code page reported by GetACP, and
 * that CodePage::Named resolves charset names or throws Error.
 */
#include "text/CodePage.hpp"
#include "text/Error.hpp"

#include <windows.h>

#include <gtest/gtest.h>

namespace tw {
namespace {

// The tests run twice: with the ANSI code page 936 and with UTF-8 (see tests/CMakeLists.txt).
TEST(CodePage, FromLocaleIsTheAnsiCodePage) {
    const CodePage system = CodePage::FromLocale();
    switch (::GetACP()) {
    case 936:
        EXPECT_EQ(system.Name(), "GBK");
        EXPECT_EQ(system.FromUtf16(u"北京"), "\xB1\xB1\xBE\xA9");
        break;
    case CP_UTF8:
        EXPECT_TRUE(system.IsUtf8());
        EXPECT_EQ(system.FromUtf16(u"北京"), "\xE5\x8C\x97\xE4\xBA\xAC");
        break;
    // Any other page is checked by name only; 1252 would have to give "CP1252".
    default:
        EXPECT_EQ(system.Name(), "CP" + std::to_string(::GetACP()));
    }
}

TEST(CodePage, NamesTheSystemKnows) {
    EXPECT_EQ(CodePage::Named("gb2312").Name(), "GBK");
    EXPECT_EQ(CodePage::Named("CP1252").FromUtf16(u"\u00E9"), "\xE9");
    // Byte 0x80 is the euro sign in windows-1252 but a control character in Latin-1, so this tells
    // the two apart.
    EXPECT_EQ(CodePage::Named("windows-1252").ToUtf16("\x80"), u"\u20AC");
    EXPECT_THROW(CodePage::Named("no-such-charset"), Error);
    EXPECT_THROW(CodePage::Named("CP99999"), Error);
}

} // namespace
} // namespace tw
