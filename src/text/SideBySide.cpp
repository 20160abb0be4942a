#include "text/SideBySide.hpp"

#include <algorithm>

#if defined(__linux__)
#include <sched.h>
#endif

namespace tw {

std::size_t SideBySideThreads() {
    std::size_t threads = std::thread::hardware_concurrency(); // 0: unknown
#if defined(__linux__)
    // The processors this process may run on, which a container or `taskset` may make fewer than
    // the machine's.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        threads = std::min<std::size_t>(threads == 0 ? kMaxSideBySideThreads : threads,
                                        static_cast<std::size_t>(CPU_COUNT(&allowed)));
#endif
    return std::clamp<std::size_t>(threads, 1, kMaxSideBySideThreads);
}

} // namespace tw
