#include "net/Stream.hpp"

#include <algorithm>
#include <utility>

namespace tw::net {

NetWait::NetWait(WaitHook hook, std::chrono::milliseconds interval)
    : hook_(std::move(hook)), interval_(std::max(interval, std::chrono::milliseconds(1))), lastCall_(Clock::now()) {}

void NetWait::Tick() {
    if (!hook_)
        return;
    const auto now = Clock::now();
    if (now - lastCall_ < interval_)
        return;
    lastCall_ = now;
    if (!hook_())
        throw FetchStopped();
}

std::chrono::milliseconds NetWait::SliceUntil(Clock::time_point deadline) const {
    const auto now = Clock::now();
    if (now >= deadline)
        return std::chrono::milliseconds(0);
    // Round up so that a wait never ends a fraction of a millisecond before its deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    return std::min(left, interval_);
}

} // namespace tw::net
