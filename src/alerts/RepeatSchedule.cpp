/*
 * Works out the wait before the next automatic run from the interval, a backoff factor and a
 * random spread; RunEnded sets the factor that later NextWait calls use.
 */
#include "alerts/RepeatSchedule.hpp"

#include <algorithm>
#include <cmath>

namespace tw {

namespace {
constexpr std::uint64_t kMaxWaitMs = 4294967295ULL;
}

RepeatSchedule::RepeatSchedule(int jitterPercent, int backoff)
    : jitterPercent_(std::clamp(jitterPercent, 0, 100)), backoff_(backoff != 0) {}

std::uint64_t RepeatSchedule::NextWait(std::uint64_t intervalMs, double random) const {
    const double base = static_cast<double>(intervalMs) * factor_;
    const double spread = base * jitterPercent_ / 100.0;
    // Interval 60000, factor 2, jitter 10 and random 0.75: base 120000, spread 12000, so 120000 -
    // 12000 + 18000 = 126000.
    const double wait = std::round(base - spread + 2.0 * spread * std::clamp(random, 0.0, 1.0));
    const double least = intervalMs == 0 ? 0.0 : 1.0;
    return static_cast<std::uint64_t>(std::clamp(wait, least, static_cast<double>(kMaxWaitMs)));
}

bool RepeatSchedule::RunEnded(bool failed) {
    if (!failed) {
        factor_ = 1;
        failing_ = false;
        return false;
    }
    const bool first = !failing_;
    failing_ = true;
    // Without backoff factor_ is never raised from 1.
    if (!backoff_)
        return true;
    factor_ = std::min(factor_ * 2, kMaxBackoffFactor);
    return first;
}

} // namespace tw
