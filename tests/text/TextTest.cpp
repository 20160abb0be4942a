/*
 * Checks the small text helpers with tables of inputs and expected results: trimming, searching,
 * splitting and joining lines, reading integers and list access with a checked index. Conversions
 * that can fail are tried in both their forms, the one that returns no value and the one that
 * throws. The error texts are compared word for word.
 */
#include "text/Text.hpp"
#include "text/Error.hpp"

#include <gtest/gtest.h>

namespace tw {
namespace {

TEST(Trim, RemovesControlBytesAndBlanksAtBothEnds) {
    EXPECT_EQ(Trim(std::string("\x01\t a b \r\n\x20", 9)), "a b");
    // A length is passed because a string made from the bare literal would stop at its first NUL
    // and be empty.
    EXPECT_EQ(Trim(std::string("\0x\0", 3)), "x");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(Trim("\xE5\x8C\x97"), "\xE5\x8C\x97"); // bytes above 0x20 stay
}

TEST(Pos, IsOneBasedAndZeroForEmptyOrLonger) {
    EXPECT_EQ(Pos("b", "abc"), 2u);
    // Zero means not found, so an empty pattern is not contained in anything, unlike
    // std::string::find, which finds it at 0.
    EXPECT_EQ(Pos("", "abc"), 0u);
    EXPECT_EQ(Pos("abcd", "abc"), 0u);
    EXPECT_EQ(Pos("B", "abc"), 0u); // letter case is significant
    EXPECT_FALSE(Contains("abc", ""));
}

TEST(TextToLines, BreaksTable) {
    struct Row {
        std::string text;
        StringList lines;
    } rows[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\rb\nc", {"a", "b", "c"}},
        {"a\n", {"a"}}, // a break at the end adds no empty line
        {"a\n\n", {"a", ""}},
        {"a\n\rb", {"a", "", "b"}}, // LF CR is two breaks
        {"\r\n", {""}},
        {"\n\n", {"", ""}},
        {std::string("a\nb\0c\nd", 7), {"a", "b"}}, // the first NUL ends the text
        {std::string("a\n\0b", 4), {"a"}},
        {std::string("a\r\0\nb", 5), {"a"}},
        {std::string("\0a", 2), {}},
        {std::string(20, 'x') + '\0' + "\nb", {std::string(20, 'x')}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(TextToLines(row.text), row.lines) << "text: " << ::testing::PrintToString(row.text);
    // Breaks at every place of a text searched sixteen bytes a step; bytes that differ from CR and
    // LF only in their top bit break nothing.
    for (const std::string breakText : {"\r", "\n", "\r\n"}) {
        // The break moves over all offsets of a sixteen-byte step; at 15, CR LF has its CR in one
        // step and its LF in the next. The z keeps the second line from being empty at 40, where a
        // break at the end would add no line.
        for (std::size_t at = 0; at <= 40; ++at) {
            const std::string before(at, '\x8d'), after = std::string(40 - at, '\x8a') + "z";
            EXPECT_EQ(TextToLines(before + breakText + after), (StringList{before, after}))
                << ::testing::PrintToString(breakText) << " at " << at;
        }
    }
}

// Hexadecimal digits may fill all 32 bits, so $FFFFFFFF is -1, while decimal 2147483648 is past
// int and has no value.
TEST(StrToInt, ConversionTable) {
    struct Row {
        const char* text;
        std::optional<int> value;
    } rows[] = {
        {"0", 0},
        {"42", 42},
        {"-42", -42},
        {"+7", 7},
        {"  12", 12},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", {}},
        {"-2147483649", {}},
        {"99999999999999", {}},
        {"$10", 16},
        {"x10", 16},
        {"X1f", 31},
        {"0x10", 16},
        {"0XfF", 255},
        {"$FFFFFFFF", -1},
        {"-$10", -16},
        {"$123456789", {}},
        {"$", {}},
        {"0x", {}},
        {"", {}},
        {" ", {}},
        {"12 ", {}},
        {"12abc", {}},
        {"1 2", {}},
        {"\t5", {}},
        {"--1", {}},
        {"+", {}},
        {"1.5", {}},
        {"$G", {}},
        {"007", 7},
        {"0000000000120", 120},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(TryStrToInt(row.text), row.value) << "text: '" << row.text << "'";
        if (!row.value) {
            try {
                StrToInt(row.text);
                ADD_FAILURE() << "no error for '" << row.text << "'";
            } catch (const Error& e) {
                EXPECT_EQ(std::string(e.what()), "'" + std::string(row.text) + "' is not a valid integer value");
            }
        }
    }
}

TEST(ListAt, RaisesTheListIndexError) {
    StringList list{"a", "b"};
    EXPECT_EQ(ListAt(list, 1), "b");
    // The index is signed, so -1 has to appear in the message as -1; 2 is the first index past the
    // two entries.
    for (long long index : {-1LL, 2LL, 7LL}) {
        try {
            ListAt(list, index);
            ADD_FAILURE() << index;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), "List index out of bounds (" + std::to_string(index) + ")");
        }
    }
}

TEST(JoinLines, PutsCrLfAfterEveryEntry) {
    EXPECT_EQ(JoinLines({"a", "", "b"}), "a\r\n\r\nb\r\n");
    EXPECT_EQ(JoinLines({}), "");
}

} // namespace
} // namespace tw
