/*
 * Waits out an interval as a chain of single-shot waits: when one ends, pieces_ counts it, the
 * next is armed, and Timeout follows if the whole interval is over.
 */
#include "ui/IntervalTimer.hpp"

#include <algorithm>

namespace tw::ui {

IntervalTimer::IntervalTimer(QObject* parent, int maxPieceMs)
    : QObject(parent), pieces_(static_cast<std::uint32_t>(std::max(1, maxPieceMs))) {
    piece_.setSingleShot(true);
    piece_.setTimerType(Qt::PreciseTimer);
    connect(&piece_, &QTimer::timeout, this, &IntervalTimer::OnPiece);
}

void IntervalTimer::SetInterval(std::uint32_t ms) {
    if (pieces_.SetInterval(ms))
        Arm();
}

void IntervalTimer::SetEnabled(bool enabled) {
    if (pieces_.SetEnabled(enabled))
        Arm();
}

void IntervalTimer::Arm() {
    piece_.stop();
    if (pieces_.Piece() != 0)
        piece_.start(static_cast<int>(pieces_.Piece()));
}

void IntervalTimer::OnPiece() {
    const bool tick = pieces_.PieceElapsed();
    // Armed before the signal, so time spent in the handlers already counts towards the next
    // interval.
    Arm();
    if (tick)
        emit Timeout();
}

qint64 IntervalTimer::RemainingMs() const {
    if (!piece_.isActive())
        return -1;
    return static_cast<qint64>(pieces_.Remaining() - pieces_.Piece()) + piece_.remainingTime();
}

} // namespace tw::ui
