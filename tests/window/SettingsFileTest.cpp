// The settings file's layout: what a file of bytes gives, line by line and with its first error,
// and the bytes a set of settings is written as.
#include "window/SettingsFile.hpp"

#include <gtest/gtest.h>

using namespace tw;
using namespace tw::window;

namespace {

// The loaded fields as one line each, "-" for a field that was not reached.
std::string Describe(const LoadedSettings& s) {
    auto field = [](const std::optional<std::string>& f) { return f ? "[" + *f + "]" : std::string("-"); };
    std::string out = field(s.Departure) + field(s.Destinations) + field(s.Dates) + field(s.Interval);
    out += s.AutoSearch ? (*s.AutoSearch ? " on" : " off") : " -";
    if (s.Keywords) {
        out += " kw";
        for (const auto& k : *s.Keywords)
            out += "[" + k + "]";
    }
    if (s.Failure)
        out += std::string(" ! ") + s.Failure->what();
    return out;
}

} // namespace

TEST(SettingsFileTest, Parse) {
    const std::pair<std::string, std::string> rows[] = {
        {"北京\r\n上海|广州\r\n2-5|2-6\r\n1\r\n120\r\n1380000\r\n", "[北京][上海|广州][2-5|2-6][120] on kw[1380000]"},
        {"", "---- - ! List index out of bounds (0)"},
        {"a\r\n", "[a]--- - ! List index out of bounds (1)"},
        {"a\r\nb", "[a][b]-- - ! List index out of bounds (2)"},
        {"a\r\nb\r\nc\r\n", "[a][b][c]- - ! List index out of bounds (4)"},
        {"a\r\nb\r\nc\r\n1\r\n", "[a][b][c]- - ! List index out of bounds (4)"},
        {"a\r\nb\r\nc\r\n0\r\n9\r\n", "[a][b][c][9] off kw"},
        {"a\nb\nc\n0\n9\n", "[a][b][c][9] off kw"},
        {"a\rb\rc\r0\r9\r", "[a][b][c][9] off kw"},
        {std::string("a\r\nb\r\nc\r\n0\r\n9\0more\r\nkw\r\n", 24), "[a][b][c][9] off kw"},
        {"a\r\nb\r\nc\r\n0\r\n9\r\nx\r\n\r\ny\r\n\r\n", "[a][b][c][9] off kw[x][][y][]"},
        // The flag: 1 or more is on, an integer in any form the conversion takes.
        {"a\r\nb\r\nc\r\n2\r\n9\r\n", "[a][b][c][9] on kw"},
        {"a\r\nb\r\nc\r\n+1\r\n9\r\n", "[a][b][c][9] on kw"},
        {"a\r\nb\r\nc\r\n$10\r\n9\r\n", "[a][b][c][9] on kw"},
        {"a\r\nb\r\nc\r\n 1\r\n9\r\n", "[a][b][c][9] on kw"},
        {"a\r\nb\r\nc\r\n-1\r\n9\r\n", "[a][b][c][9] off kw"},
        {"a\r\nb\r\nc\r\n1 \r\n9\r\n", "[a][b][c][9] - ! '1 ' is not a valid integer value"},
        {"a\r\nb\r\nc\r\nyes\r\n9\r\n", "[a][b][c][9] - ! 'yes' is not a valid integer value"},
        {"a\r\nb\r\nc\r\n\r\n9\r\n", "[a][b][c][9] - ! '' is not a valid integer value"},
        {"a\r\nb\r\nc\r\n2147483648\r\n9\r\n", "[a][b][c][9] - ! '2147483648' is not a valid integer value"},
        // Blanks are kept; a byte-order mark written by a Windows editor is not part of line 0.
        {" a \r\nb\r\nc\r\n0\r\n 9\r\n", "[ a ][b][c][ 9] off kw"},
        {"\xEF\xBB\xBF"
         "a\r\nb\r\nc\r\n0\r\n9\r\n",
         "[a][b][c][9] off kw"},
    };
    for (const auto& [bytes, expected] : rows)
        EXPECT_EQ(Describe(ParseSettings(bytes, CodePage::Utf8())), expected) << bytes;
}

TEST(SettingsFileTest, Format) {
    EXPECT_EQ(FormatSettings({"北京", "上海|广州", "2-5|2-6", true, "120", {"1380000"}}),
              "北京\r\n上海|广州\r\n2-5|2-6\r\n1\r\n120\r\n1380000\r\n");
    EXPECT_EQ(FormatSettings({" a ", "", "", false, "abc", {}}), " a \r\n\r\n\r\n0\r\nabc\r\n");
    EXPECT_EQ(FormatSettings({"", "", "", false, "", {"a", "", "b"}}), "\r\n\r\n\r\n0\r\n\r\na\r\n\r\nb\r\n");
}

// A GBK file keeps its bytes under a GBK code page.
TEST(SettingsFileTest, CodePageBytes) {
    const LoadedSettings loaded = ParseSettings("\xC9\xCF\xBA\xA3\r\n\r\n\r\n0\r\n\r\n", CodePage::Gbk());
    EXPECT_EQ(loaded.Departure, "\xC9\xCF\xBA\xA3");
    EXPECT_FALSE(loaded.Failure);
}

// What a loaded file is written as reads back the same, also when writing it drops what made the
// file unreadable as GB18030 (here the bytes after a NUL) and leaves a character of GB18030's
// user-defined area, which GBK does not hold.
TEST(SettingsFileTest, WrittenSettingsReadBackTheSame) {
    const std::string file("\xFB\xFB\n\n-\n08\r\r\xEF\xBB\xBF\xEF\xBB\xBF\0\xBF\0\x08"
                           "A\xC6\xFF\xFF\xFF\xFF\xFF\xFF\xFF\0\n",
                           31);
    const LoadedSettings first = ParseSettings(file, CodePage::Gbk());
    ASSERT_FALSE(first.Failure);
    const LoadedSettings again = ParseSettings(FormatSettings({*first.Departure, *first.Destinations, *first.Dates,
                                                               *first.AutoSearch, *first.Interval, *first.Keywords}),
                                               CodePage::Gbk());
    EXPECT_EQ(Describe(again), Describe(first));
    EXPECT_EQ(again.Departure, "\xFB\xFB");
}
