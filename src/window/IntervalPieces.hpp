#pragma once
// The auto-search timer's count, without a toolkit: an interval in milliseconds over the whole
// unsigned 32-bit range and an on/off switch, waited out with one single-shot timer of the
// toolkit. A toolkit's timer holds less than the longest interval (Qt: 2^31-1 ms, Win32:
// USER_TIMER_MAXIMUM), so a longer interval runs in pieces of at most the toolkit's maximum; the
// tick comes when the whole interval has passed, and the next interval counts from the tick.
// Interval 0 gives no ticks.
//
// The view arms its timer for Piece() (0: stops it) whenever SetInterval or SetEnabled says so and
// after every PieceElapsed. Tested by IntervalPiecesTest.cpp.
#include <cstdint>

namespace tw::window {

class IntervalPieces {
public:
    static constexpr std::uint32_t kDefaultIntervalMs = 60000;

    explicit IntervalPieces(std::uint32_t maxPieceMs);

    std::uint32_t Interval() const { return interval_; }
    bool Enabled() const { return enabled_; }
    // A different interval restarts the count while the timer is on; the same interval changes
    // nothing. True when the timer must be armed anew.
    bool SetInterval(std::uint32_t ms);
    // Switching on starts the count, switching off stops it; the same state changes nothing. True
    // when the timer must be armed anew.
    bool SetEnabled(bool enabled);
    // The armed piece has passed: the next piece is armed (Piece()), and true when the whole
    // interval has passed (the tick). Without an armed piece (a late message of a stopped timer)
    // nothing changes and there is no tick.
    bool PieceElapsed();

    // The piece to wait for now; 0 when no tick is due.
    std::uint32_t Piece() const { return piece_; }
    // What is left of the current interval, the piece being waited for included.
    std::uint64_t Remaining() const { return remaining_; }

private:
    void Restart();
    void NextPiece();

    std::uint32_t maxPieceMs_;
    std::uint32_t interval_ = kDefaultIntervalMs;
    bool enabled_ = false;
    std::uint64_t remaining_ = 0;
    std::uint32_t piece_ = 0;
};

} // namespace tw::window
