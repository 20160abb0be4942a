#pragma once
// The auto-search timer: an interval in milliseconds over the whole unsigned 32-bit range, and an
// on/off switch. Interval 0 gives no ticks. Qt's timers hold at most 2^31-1 ms, so a longer
// interval is waited out in pieces of at most 'maxPieceMs' (window/IntervalPieces.hpp counts them)
// with one single-shot QTimer. Ticks do not pile up: one that cannot be served at once (the event
// loop is busy) is served once, later. Tested by IntervalTimerTest.cpp.
#include "window/IntervalPieces.hpp"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <limits>

namespace tw::ui {

class IntervalTimer : public QObject {
    Q_OBJECT
public:
    static constexpr std::uint32_t kDefaultIntervalMs = window::IntervalPieces::kDefaultIntervalMs;
    static constexpr std::uint32_t kMaxIntervalMs = std::numeric_limits<std::uint32_t>::max();
    static constexpr int kMaxQtIntervalMs = std::numeric_limits<int>::max();

    explicit IntervalTimer(QObject* parent = nullptr, int maxPieceMs = kMaxQtIntervalMs);

    std::uint32_t Interval() const { return pieces_.Interval(); }
    // A different interval restarts the count while the timer is on; the same interval changes nothing.
    void SetInterval(std::uint32_t ms);
    bool Enabled() const { return pieces_.Enabled(); }
    // Switching on starts the count; switching on a timer that is on changes nothing.
    void SetEnabled(bool enabled);
    // The piece of the interval being waited for now, 0 when no tick is due (for tests).
    int PendingPieceMs() const { return piece_.isActive() ? piece_.interval() : 0; }
    // Milliseconds until the next tick, -1 when none is due (for tests).
    qint64 RemainingMs() const;

signals:
    void Timeout();

private:
    void Arm();
    void OnPiece();

    QTimer piece_;
    window::IntervalPieces pieces_;
};

} // namespace tw::ui
