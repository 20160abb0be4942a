// Touching a large fresh buffer's pages: how many threads a size gets, and that the bytes a buffer
// holds stay as they are, also while the buffer is being written beside the touch.
#include "text/FirstTouch.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tw {
namespace {

TEST(FirstTouch, PartsFollowTheSizeAndTheProcessor) {
    struct Row {
        const char* name;
        std::size_t bytes;
        unsigned hardwareThreads;
        unsigned parts;
    };
    const std::vector<Row> rows = {
        {"empty", 0, 16, 0},
        {"one byte below the threshold", kFirstTouchMinBytes - 1, 16, 0},
        {"at the threshold", kFirstTouchMinBytes, 16, 4},
        {"one processor thread", kFirstTouchMinBytes, 1, 1},
        {"processor threads unknown", kFirstTouchMinBytes, 0, 1},
        {"two processor threads", 50u << 20, 2, 2},
        {"a large page is capped", 200u << 20, 64, kMaxFirstTouchThreads},
    };
    for (const Row& row : rows)
        EXPECT_EQ(FirstTouchParts(row.bytes, row.hardwareThreads), row.parts) << row.name;
    // Never more parts than whole huge pages, so each huge page stays with one thread.
    ASSERT_LE(kFirstTouchMinBytes / kFirstTouchAlignBytes * kFirstTouchAlignBytes, kFirstTouchMinBytes);
    EXPECT_LE(FirstTouchParts(kFirstTouchMinBytes + 1, 64), kFirstTouchMinBytes / kFirstTouchAlignBytes);
}

// A pattern that tells a byte's place, so that a moved, cleared or repeated page shows.
char PatternByte(std::size_t i) {
    return static_cast<char>((i * 131 + i / 4096) & 0xff);
}

TEST(FirstTouch, ABufferKeepsItsBytes) {
    // Sizes around the threshold, and a start off the page and huge-page boundaries.
    for (const std::size_t size : {kFirstTouchMinBytes - 1, kFirstTouchMinBytes, kFirstTouchMinBytes + 12345}) {
        std::string buffer(size + 1, '\0');
        for (std::size_t i = 0; i < buffer.size(); ++i)
            buffer[i] = PatternByte(i);
        const std::string before = buffer;
        TouchPages(buffer.data() + 1, size);
        EXPECT_TRUE(buffer == before) << size;
    }
}

TEST(FirstTouch, AFreshBufferWrittenBesideTheTouchKeepsWhatWasWritten) {
    const std::size_t size = kFirstTouchMinBytes + 3 * kFirstTouchAlignBytes + 777;
    std::string buffer;
    buffer.reserve(size);
    {
        PageToucher toucher;
        toucher.Start(buffer.data(), buffer.capacity());
        for (std::size_t i = 0; i < size; ++i)
            buffer.push_back(PatternByte(i));
        toucher.Wait();
        // A second buffer waits for the first touch, which is done; the toucher's end waits for it.
        std::string second = TouchedBuffer(size);
        toucher.Start(second.data(), second.capacity());
        second.assign(size, 'x');
        toucher.Wait();
        EXPECT_EQ(second, std::string(size, 'x'));
    }
    bool same = buffer.size() == size;
    for (std::size_t i = 0; same && i < size; ++i)
        same = buffer[i] == PatternByte(i);
    EXPECT_TRUE(same);
}

} // namespace
} // namespace tw
