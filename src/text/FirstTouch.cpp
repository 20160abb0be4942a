#include "text/FirstTouch.hpp"

#include "text/HugePages.hpp"
#include "text/SideBySide.hpp"

#include <algorithm>
#include <cstdint>
#include <system_error>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace tw {
namespace {

#if defined(__linux__)
#ifdef MADV_POPULATE_WRITE
constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
constexpr int kPopulateWrite = 23; // older C library headers: the kernel's number
#endif

// Faults in [begin, end) for writing; begin is a page boundary. The result is not looked at: a
// refusal (EINVAL before Linux 5.14, ENOMEM when memory is short) leaves the pages to the first
// write, as without the call.
void Populate(std::uintptr_t begin, std::uintptr_t end) {
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, kPopulateWrite);
}

std::uintptr_t PageBytes() {
    const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::uintptr_t>(size) : 4096;
}
#endif

} // namespace

unsigned FirstTouchParts(std::size_t bytes, unsigned hardwareThreads) {
    if (bytes < kFirstTouchMinBytes)
        return 0;
    const std::size_t hugePages = bytes / kFirstTouchAlignBytes;
    const std::size_t threads = hardwareThreads == 0 ? 1 : hardwareThreads;
    return static_cast<unsigned>(
        std::max<std::size_t>(1, std::min<std::size_t>({kMaxFirstTouchThreads, threads, hugePages})));
}

void PageToucher::Start([[maybe_unused]] char* data, [[maybe_unused]] std::size_t bytes) {
    Wait();
#if defined(__linux__)
    const unsigned parts = FirstTouchParts(bytes, static_cast<unsigned>(SideBySideThreads()));
    if (parts == 0)
        return;
    // The page holding the first byte is mapped as a whole, so its start is a safe beginning; the
    // ends between the parts are huge-page boundaries.
    const auto first = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t end = first + bytes;
    std::uintptr_t from = first & ~(PageBytes() - 1);
    threads_.reserve(parts);
    for (unsigned i = 1; i <= parts; ++i) {
        const std::uintptr_t cut =
            (first + bytes / parts * i + kFirstTouchAlignBytes - 1) & ~(kFirstTouchAlignBytes - 1);
        const std::uintptr_t to = i == parts ? end : std::clamp(cut, from, end);
        try {
            threads_.emplace_back(Populate, from, to);
        } catch (const std::system_error&) {
            // No thread: the part is left to the first write.
        }
        from = to;
    }
#endif
}

void PageToucher::Wait() {
    threads_.clear(); // a std::jthread joins as it goes
}

void TouchPages(char* data, std::size_t bytes) {
    PageToucher toucher;
    toucher.Start(data, bytes);
}

std::string TouchedBuffer(std::size_t capacity) {
    std::string buffer = AdvisedBuffer(capacity);
    TouchPages(buffer.data(), buffer.capacity());
    return buffer;
}

} // namespace tw
