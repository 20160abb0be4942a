#pragma once
// Asks the system to back a large buffer with huge pages where it can: 50 MB then cost a few dozen
// page faults instead of thousands, and lookups all over a large table miss the address cache far
// less often. Only a hint, given before the buffer is first written; nothing changes where it is
// refused or unknown (Windows gives large pages only to privileged programs).
#include <cstddef>
#include <cstdint>
#include <string>
#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

namespace tw {

inline void AdviseHugePages([[maybe_unused]] void* data, [[maybe_unused]] std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kHugePage = 2 * 1024 * 1024;
    if (bytes < kHugePage)
        return;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

// An empty buffer with room for 'capacity' bytes, advised to huge pages before anything is written
// to it.
inline std::string AdvisedBuffer(std::size_t capacity) {
    std::string buffer;
    buffer.reserve(capacity);
    AdviseHugePages(buffer.data(), buffer.capacity());
    return buffer;
}

} // namespace tw
