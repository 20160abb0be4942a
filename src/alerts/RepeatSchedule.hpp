#pragma once
// When the next automatic run starts: the auto-search interval, spread by the profile's jitter
// (each wait the interval +- P percent, chosen at random) and stretched by its backoff (after a
// failed run the next waits are 2, 4, 8, then 16 times the interval, back to 1 after a run
// succeeds). A failure streak is reported once, at its first failure. Manual searches never ask
// this class. Tested by RepeatScheduleTest.cpp.
#include <cstdint>

namespace tw {

class RepeatSchedule {
public:
    static constexpr int kMaxBackoffFactor = 16;

    // 'jitterPercent' is clamped to 0..100; 'backoff' non-zero switches the backoff on.
    RepeatSchedule(int jitterPercent, int backoff);

    // The wait in milliseconds before the next automatic run, given the interval and a random
    // number in [0, 1). Never more than the longest wait the timer allows (4294967295 ms), and
    // never 0 (a timer of 0 ms never ticks) unless the interval itself is 0.
    std::uint64_t NextWait(std::uint64_t intervalMs, double random) const;

    // Records how a run ended. Returns true when its failure should be reported: always without
    // backoff, only at the first failure of a streak with it.
    bool RunEnded(bool failed);

    int Factor() const { return factor_; }
    // Whether the last run recorded failed: a failure streak is going on.
    bool Failing() const { return failing_; }

private:
    int jitterPercent_;
    bool backoff_;
    int factor_ = 1;
    bool failing_ = false;
};

} // namespace tw
