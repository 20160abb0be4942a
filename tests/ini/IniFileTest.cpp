/*
 * Checks how ini text becomes sections, keys and values, and what a lookup gives when nothing
 * fits. The tests parse a text in memory and read it back through ReadString, ReadInteger and
 * Entries, with defaults chosen to differ from the expected value so that a miss shows. One lookup
 * goes through Load instead, with a path that does not exist. The last test judges speed by
 * ReadProbes, a count of table looks, so its result does not depend on the clock.
 */
#include "ini/IniFile.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace tw {
namespace {

// Quotes go only when the same mark stands at both ends, so a lone or mixed quote stays part of
// the value. Blanks are trimmed before the quotes are taken off, which is why " END " keeps its
// inner blanks. An empty value is still a value: it reads as "" and not as the default.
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

// The first of several equal keys wins, also across a section that is opened twice: "third" under
// [S] loses to "first" under [s]. Entries lists the key once, so the count is 2, for a and b; the
// comment, the line without "=" and the key before the first section add nothing.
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
    // The source is destroyed before the first lookup, so a copy or a moved object that still
    // pointed into its text would read freed memory here.
    original.reset();
    EXPECT_EQ(copy.ReadString("A", "K", "-"), "1");
    EXPECT_EQ(moved.ReadString("b", "k", "-"), "2");
    // [a] and [A] are one section, whose entries keep the order of the text even with [b] in
    // between.
    const std::vector<std::pair<std::string, std::string>> entries{{"k", "1"}, {"j", "3"}};
    EXPECT_EQ(copy.Entries("a"), entries);
    EXPECT_EQ(moved.Entries("a"), entries);
}

TEST(IniFile, CutsValuesAt2047Bytes) {
    const std::string longValue(5000, 'v');
    const IniFile ini = IniFile::Parse("[s]\nk=" + longValue + "\n");
    EXPECT_EQ(ini.ReadString("s", "k", ""), std::string(2047, 'v'));
}

// A number counts only if the whole value is one: "12abc" gives the default, not 12. Hexadecimal
// with 0x and a minus sign are read, while an empty value or one too large for 32 bits falls back
// like a missing key.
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
    // 131 and 255 share no factor, so the bytes run through each value from 1 to 255, line ends,
    // brackets and equals signs included.
    for (int i = 0; i < 4096; ++i)
        garbage += static_cast<char>((i * 131) % 255 + 1); // no NUL, which would end the text
    // Garbage before a section costs nothing after it.
    const IniFile ini = IniFile::Parse(garbage + "\n[s]\nk=v\n");
    EXPECT_EQ(ini.ReadString("s", "k", "d"), "v");
    EXPECT_EQ(IniFile::Load("/nonexistent/function.ini").ReadString("a", "b", "d"), "d");
}

// 65,536 names that all fall on one slot of a table hashed with unkeyed FNV-1a (a well-known
// fixed hash: its low bits depend only on the low bits of the state, so a block of three letters
// that meets another block's low bits can be swapped for it anywhere). Under a hash keyed per
// process they spread like any names: reading them looks at a few slots per line.
TEST(IniFile, CraftedNamesReadAsFastAsAnyNames) {
    constexpr std::uint64_t kPrime = 1099511628211ull;
    constexpr std::uint64_t kLowBits = (1u << 18) - 1; // the table of 65,536 names has 2^18 slots
    const std::string letters = "abcdefghijklmnopqrstuvwxyz0123456789";
    const auto step = [&](std::uint64_t h, const std::string& block) {
        for (const char c : block)
            h = (h ^ static_cast<unsigned char>(c)) * kPrime;
        return h;
    };
    std::uint64_t state = 14695981039346656037ull * kPrime; // the old entry hash's start in section 0
    std::vector<std::pair<std::string, std::string>> pairs; // two blocks with the same low bits
    // Each round starts from the state the round before ended in and looks for two blocks of three
    // letters that lead to the same low 18 bits. There are 36^3 = 46,656 blocks for 262,144 slots,
    // enough for many such meetings.
    for (int round = 0; round < 16; ++round) {
        const std::uint64_t from = state;
        // Holds the first block that reached each value of the low bits; an empty string marks a
        // value not reached yet.
        std::vector<std::string> seen(kLowBits + 1);
        for (const char a : letters)
            for (const char b : letters)
                for (const char c : letters) {
                    const std::string block{a, b, c};
                    std::string& other = seen[step(from, block) & kLowBits];
                    if (other.empty()) {
                        other = block;
                    } else if (pairs.size() == static_cast<std::size_t>(round)) {
                        // Only the first meeting of a round is kept: after it pairs.size() is
                        // round + 1, and the rest of the search changes nothing that matters.
                        pairs.emplace_back(other, block);
                        // Going on from either block would do, since both leave the same low bits
                        // and those alone decide the low bits that follow.
                        state = step(from, block);
                    }
                }
    }
    ASSERT_EQ(pairs.size(), 16u);
    std::string crafted = "[s]\n", plain = "[s]\n";
    for (std::uint32_t n = 0; n < 65536; ++n) {
        // Bit k of n picks the first or second block of pair k, so 16 pairs give 2^16 different
        // names of 48 letters each.
        for (std::size_t bit = 0; bit < pairs.size(); ++bit)
            crafted += (n >> bit) & 1 ? pairs[bit].second : pairs[bit].first;
        crafted += "=1\n";
        // The multiplier is odd, so the product modulo 2^32 differs for each n and the plain names
        // do not repeat.
        plain += "name" + std::to_string(n * 2654435761u) + "=1\n";
    }
    const IniFile craftedIni = IniFile::Parse(crafted);
    const IniFile plainIni = IniFile::Parse(plain);
    EXPECT_EQ(craftedIni.Entries("s").size(), 65536u);
    // Skips the 4 bytes of "[s]\n" and takes the 48 letters of the first crafted name.
    EXPECT_EQ(craftedIni.ReadInteger("s", crafted.substr(4, 48), 0), 1);
    // Allows 8 looks per line, 524,288 in all. Names queued on one slot would need about 65,536^2
    // / 2, some two billion.
    EXPECT_LT(craftedIni.ReadProbes(), 8u * 65536) << "random names: " << plainIni.ReadProbes();
    EXPECT_LT(plainIni.ReadProbes(), 8u * 65536);
}

} // namespace
} // namespace tw
