/*
 * Splits an interval into pieces a toolkit's timer can hold, counting down what remains as each
 * piece elapses; a change of interval or switch starts the count over.
 */
#include "window/IntervalPieces.hpp"

#include <algorithm>

namespace tw::window {

// At least 1, because a piece of 0 means stopped.
IntervalPieces::IntervalPieces(std::uint32_t maxPieceMs) : maxPieceMs_(std::max<std::uint32_t>(1, maxPieceMs)) {}

bool IntervalPieces::SetInterval(std::uint32_t ms) {
    if (ms == interval_)
        return false;
    interval_ = ms;
    if (!enabled_)
        return false;
    Restart();
    return true;
}

bool IntervalPieces::SetEnabled(bool enabled) {
    if (enabled == enabled_)
        return false;
    enabled_ = enabled;
    Restart();
    return true;
}

void IntervalPieces::Restart() {
    piece_ = 0;
    remaining_ = 0;
    if (!enabled_ || interval_ == 0)
        return;
    remaining_ = interval_;
    NextPiece();
}

void IntervalPieces::NextPiece() {
    piece_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(remaining_, maxPieceMs_));
}

// With an interval of 2500 and a maximum of 1000, the pieces are 1000, 1000 and 500; only the
// third call returns true.
bool IntervalPieces::PieceElapsed() {
    if (piece_ == 0)
        return false;
    remaining_ -= std::min<std::uint64_t>(piece_, remaining_);
    if (remaining_ > 0) {
        NextPiece();
        return false;
    }
    // The next interval counts from this tick, not from the end of whatever the tick starts.
    remaining_ = interval_;
    NextPiece();
    return true;
}

} // namespace tw::window
