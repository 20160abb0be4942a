// The auto-search timer's count: pieces of a long interval, the tick, and what restarts the count.
#include "window/IntervalPieces.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using tw::window::IntervalPieces;

namespace {

// The pieces a switched-on timer waits for, with '!' after each piece that ends in a tick, for
// 'count' pieces.
std::vector<std::string> Pieces(std::uint32_t maxPiece, std::uint32_t interval, int count) {
    IntervalPieces pieces(maxPiece);
    pieces.SetInterval(interval);
    pieces.SetEnabled(true);
    std::vector<std::string> out;
    for (int i = 0; i < count && pieces.Piece() != 0; ++i) {
        std::string piece = std::to_string(pieces.Piece());
        if (pieces.PieceElapsed())
            piece += "!";
        out.push_back(piece);
    }
    return out;
}

} // namespace

TEST(IntervalPiecesTest, AnIntervalRunsInPiecesAndTicksAtItsEnd) {
    constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
    constexpr std::uint32_t kQtMax = std::numeric_limits<int>::max();
    struct Case {
        std::uint32_t MaxPiece, Interval;
        std::vector<std::string> Expected;
    };
    const Case cases[] = {
        {10, 25, {"10", "10", "5!", "10", "10", "5!"}},       // pieces, then the next interval from the tick
        {10, 10, {"10!", "10!", "10!", "10!", "10!", "10!"}}, // exactly one piece
        {10, 9, {"9!", "9!", "9!", "9!", "9!", "9!"}},
        {10, 1, {"1!", "1!", "1!", "1!", "1!", "1!"}},
        {10, 0, {}}, // no ticks
        {kQtMax, kMax, {"2147483647", "2147483647", "1!", "2147483647", "2147483647", "1!"}},
        {0x7FFFFFFF, 60000, {"60000!", "60000!", "60000!", "60000!", "60000!", "60000!"}},
        {0, 3, {"1", "1", "1!", "1", "1", "1!"}}, // a piece is at least 1 ms
    };
    for (const Case& c : cases)
        EXPECT_EQ(Pieces(c.MaxPiece, c.Interval, 6), c.Expected) << c.MaxPiece << " " << c.Interval;
}

TEST(IntervalPiecesTest, SwitchAndIntervalRestartTheCount) {
    IntervalPieces pieces(10);
    EXPECT_EQ(pieces.Interval(), IntervalPieces::kDefaultIntervalMs);
    EXPECT_FALSE(pieces.Enabled());
    EXPECT_EQ(pieces.Piece(), 0u);
    EXPECT_FALSE(pieces.PieceElapsed()) << "a stopped timer does not tick";

    // Off: a new interval is kept and arms nothing.
    EXPECT_FALSE(pieces.SetInterval(25));
    EXPECT_EQ(pieces.Piece(), 0u);
    EXPECT_FALSE(pieces.SetEnabled(false));

    EXPECT_TRUE(pieces.SetEnabled(true));
    EXPECT_EQ(pieces.Piece(), 10u);
    EXPECT_EQ(pieces.Remaining(), 25u);
    EXPECT_FALSE(pieces.SetEnabled(true)) << "switching on again keeps the count";
    EXPECT_FALSE(pieces.PieceElapsed());
    EXPECT_EQ(pieces.Remaining(), 15u);
    EXPECT_FALSE(pieces.SetInterval(25)) << "the same interval keeps the count";
    EXPECT_EQ(pieces.Remaining(), 15u);

    EXPECT_TRUE(pieces.SetInterval(12)) << "another interval counts anew";
    EXPECT_EQ(pieces.Piece(), 10u);
    EXPECT_EQ(pieces.Remaining(), 12u);

    EXPECT_TRUE(pieces.SetInterval(0)) << "interval 0 stops the timer";
    EXPECT_EQ(pieces.Piece(), 0u);
    EXPECT_FALSE(pieces.PieceElapsed());
    EXPECT_TRUE(pieces.SetInterval(7));
    EXPECT_EQ(pieces.Piece(), 7u);

    EXPECT_TRUE(pieces.SetEnabled(false));
    EXPECT_EQ(pieces.Piece(), 0u);
    EXPECT_FALSE(pieces.PieceElapsed()) << "a late message of a stopped timer";
    EXPECT_EQ(pieces.Piece(), 0u);
    EXPECT_TRUE(pieces.SetEnabled(true));
    EXPECT_EQ(pieces.Remaining(), 7u) << "switched on again, the count starts anew";
}
