/*
 * Counts in atomics how often RunSideBySide calls back for each part index, then throws from two
 * parts to see which error reaches the caller.
 */
#include "text/SideBySide.hpp"

#include "text/Error.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace tw {
namespace {

TEST(RunSideBySide, EachPartOnceAndTheFirstErrorAgain) {
    for (std::size_t parts : {1, 2, 5, 16}) {
        // One counter per part, so a part skipped shows as 0 and one repeated as 2.
        std::vector<std::atomic<int>> runs(parts);
        RunSideBySide(parts, [&](std::size_t part) { ++runs[part]; });
        for (std::size_t part = 0; part < parts; ++part)
            EXPECT_EQ(runs[part], 1) << part << " of " << parts;
    }
    // Every part runs, and the error of the lowest part that failed comes out.
    std::atomic<int> ran{0};
    try {
        RunSideBySide(6, [&](std::size_t part) {
            ++ran;
            if (part == 2 || part == 4)
                throw Error("part " + std::to_string(part));
        });
        // Unlike FAIL, this does not return from the test, so the checks below still run.
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "part 2");
    }
    EXPECT_EQ(ran, 6);
    EXPECT_GE(SideBySideThreads(), 1u);
    EXPECT_LE(SideBySideThreads(), kMaxSideBySideThreads);
}

} // namespace
} // namespace tw
