#include "ini/IniFile.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace tw {
namespace {

TEST(IniFile, ReadsNamesWithoutCaseAndValuesWithoutBlanksOrQuotes) {
    const IniFile ini = IniFile::Parse("[BlockSet]\r\n"
                                       "  STARTKEY =  BEGIN-ITEM  \r\n"
                                       "endkey=\" END \"\r\n"
                                       "dataurl='http://x/'\n"
                                       "half=\"open\n"
                                       "mixed=\"a'\n"
                                       "empty=\n"
                                       "[ other ]\n"
                                       "key=1\n");
    EXPECT_EQ(ini.ReadString("blockset", "startkey", "-"), "BEGIN-ITEM");
    EXPECT_EQ(ini.ReadString("BLOCKSET", "EndKey", "-"), " END ");
    EXPECT_EQ(ini.ReadString("blockset", "dataurl", "-"), "http://x/");
    EXPECT_EQ(ini.ReadString("blockset", "half", "-"), "\"open");
    EXPECT_EQ(ini.ReadString("blockset", "mixed", "-"), "\"a'");
    EXPECT_EQ(ini.ReadString("blockset", "empty", "-"), "");
    EXPECT_EQ(ini.ReadString("blockset", "missing", "-"), "-");
    EXPECT_EQ(ini.ReadString("nosection", "startkey", "-"), "-");
    EXPECT_EQ(ini.ReadInteger("other", "key", 9), 1);
}

TEST(IniFile, CommentsRepeatsAndStrayLines) {
    const IniFile ini = IniFile::Parse("orphan=1\n"
                                       "[s]\n"
                                       "; a=commented\n"
                                       "a=first\n"
                                       "a=second\n"
                                       "no equals sign\n"
                                       "[S]\n"
                                       "a=third\n"
                                       "b=later\n");
    EXPECT_EQ(ini.ReadString("s", "a", "-"), "first");
    EXPECT_EQ(ini.ReadString("s", "b", "-"), "later");
    EXPECT_EQ(ini.ReadString("s", "; a", "-"), "-");
    EXPECT_EQ(ini.Entries("s").size(), 2u);
}

TEST(IniFile, CopiesAndMovesKeepTheirTexts) {
    auto original = std::make_unique<IniFile>(IniFile::Parse("[a]\nk=1\n[b]\nk=2\n[A]\nj=3\n"));
    const IniFile copy = *original;
    IniFile moved = std::move(*original);
    original.reset();
    EXPECT_EQ(copy.ReadString("A", "K", "-"), "1");
    EXPECT_EQ(moved.ReadString("b", "k", "-"), "2");
    const std::vector<std::pair<std::string, std::string>> entries{{"k", "1"}, {"j", "3"}};
    EXPECT_EQ(copy.Entries("a"), entries);
    EXPECT_EQ(moved.Entries("a"), entries);
}

TEST(IniFile, CutsValuesAt2047Bytes) {
    const std::string longValue(5000, 'v');
    const IniFile ini = IniFile::Parse("[s]\nk=" + longValue + "\n");
    EXPECT_EQ(ini.ReadString("s", "k", ""), std::string(2047, 'v'));
}

TEST(IniFile, IntegersFallBackToTheDefault) {
    const IniFile ini = IniFile::Parse("[s]\na=0x10\nb=12abc\nc=\nd= -3\ne=99999999999\n");
    EXPECT_EQ(ini.ReadInteger("s", "a", 1), 16);
    EXPECT_EQ(ini.ReadInteger("s", "b", 1), 1);
    EXPECT_EQ(ini.ReadInteger("s", "c", 1), 1);
    EXPECT_EQ(ini.ReadInteger("s", "d", 1), -3);
    EXPECT_EQ(ini.ReadInteger("s", "e", 1), 1);
    EXPECT_EQ(ini.ReadInteger("s", "missing", 7), 7);
}

TEST(IniFile, BinaryGarbageAndMissingFilesAreEmpty) {
    std::string garbage;
    for (int i = 0; i < 4096; ++i)
        garbage += static_cast<char>((i * 131) % 255 + 1); // no NUL, which would end the text
    // Garbage before a section costs nothing after it.
    const IniFile ini = IniFile::Parse(garbage + "\n[s]\nk=v\n");
    EXPECT_EQ(ini.ReadString("s", "k", "d"), "v");
    EXPECT_EQ(IniFile::Load("/nonexistent/function.ini").ReadString("a", "b", "d"), "d");
}

} // namespace
} // namespace tw
