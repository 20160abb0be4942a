#include "ui/IntervalTimer.hpp"

#include <algorithm>

namespace tw::ui {

IntervalTimer::IntervalTimer(QObject* parent, int maxPieceMs) : QObject(parent), maxPieceMs_(std::max(1, maxPieceMs)) {
    piece_.setSingleShot(true);
    piece_.setTimerType(Qt::PreciseTimer);
    connect(&piece_, &QTimer::timeout, this, &IntervalTimer::OnPiece);
}

void IntervalTimer::SetInterval(std::uint32_t ms) {
    if (ms == interval_)
        return;
    interval_ = ms;
    Restart();
}

void IntervalTimer::SetEnabled(bool enabled) {
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    Restart();
}

void IntervalTimer::Restart() {
    piece_.stop();
    if (!enabled_ || interval_ == 0)
        return;
    remaining_ = interval_;
    StartPiece();
}

void IntervalTimer::StartPiece() {
    piece_.start(static_cast<int>(std::min<std::uint64_t>(remaining_, static_cast<std::uint64_t>(maxPieceMs_))));
}

void IntervalTimer::OnPiece() {
    remaining_ -= std::min<std::uint64_t>(remaining_, static_cast<std::uint64_t>(piece_.interval()));
    if (remaining_ > 0) {
        StartPiece();
        return;
    }
    // The next interval counts from this tick, not from the end of whatever the tick starts.
    remaining_ = interval_;
    StartPiece();
    emit Timeout();
}

qint64 IntervalTimer::RemainingMs() const {
    if (!piece_.isActive())
        return -1;
    return static_cast<qint64>(remaining_ - static_cast<std::uint64_t>(piece_.interval())) + piece_.remainingTime();
}

} // namespace tw::ui
