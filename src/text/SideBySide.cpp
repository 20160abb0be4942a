#include "text/SideBySide.hpp"

#include <algorithm>

namespace tw {

std::size_t SideBySideThreads() {
    const std::size_t threads = std::thread::hardware_concurrency(); // 0: unknown
    return std::clamp<std::size_t>(threads, 1, kMaxSideBySideThreads);
}

} // namespace tw
