#pragma once
// Makes the pages of a large fresh buffer resident before (or while) it is first written, by
// several threads side by side. The system clears each fresh page the first time it is touched; a
// 50 MB page received or read on one thread otherwise pays all of that clearing on that thread.
// The pages are made resident as if written, without changing a byte they hold, so it is safe
// beside the thread that writes the buffer. Where the system cannot (a kernel before 5.14 refuses
// the request, Windows) nothing happens and the first write clears the pages as before.
// Tested by FirstTouchTest.cpp.
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

namespace tw {

// A buffer smaller than this is touched by its first write alone: its clearing costs less than
// starting a thread.
inline constexpr std::size_t kFirstTouchMinBytes = 8u << 20;
// At most this many threads touch one buffer; never more than the processor has.
inline constexpr unsigned kMaxFirstTouchThreads = 4;
// The parts end on multiples of this (a huge page), so that each huge page is cleared by one thread.
inline constexpr std::size_t kFirstTouchAlignBytes = 2u << 20;

// The number of parts (one thread each) a buffer of 'bytes' is touched in with 'hardwareThreads'
// processor threads (0 where unknown): 0 below kFirstTouchMinBytes, else at least 1, at most
// kMaxFirstTouchThreads, hardwareThreads and the whole huge pages the buffer spans.
unsigned FirstTouchParts(std::size_t bytes, unsigned hardwareThreads);

// Touches buffers on threads of its own while the caller goes on writing them. The buffer being
// touched must stay allocated until Wait returns or the toucher is destroyed (which waits).
class PageToucher {
public:
    PageToucher() = default;
    ~PageToucher() { Wait(); }
    PageToucher(const PageToucher&) = delete;
    PageToucher& operator=(const PageToucher&) = delete;

    // Waits for an earlier touch, then starts making the pages of [data, data + bytes) resident in
    // FirstTouchParts parts and returns at once; below kFirstTouchMinBytes it does nothing. A
    // thread that cannot be started is no error: its part is left to the first write.
    void Start(char* data, std::size_t bytes);
    // Returns when the touch started last is done.
    void Wait();

private:
    std::vector<std::jthread> threads_;
};

// Makes the pages of [data, data + bytes) resident as Start does, and returns when all are done.
void TouchPages(char* data, std::size_t bytes);

// An empty buffer with room for 'capacity' bytes, advised to huge pages and then touched
// (TouchPages) before anything is written to it.
std::string TouchedBuffer(std::size_t capacity);

} // namespace tw
