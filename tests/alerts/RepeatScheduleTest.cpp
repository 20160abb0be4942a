/*
 * Pins what RepeatSchedule decides between runs: how long to wait, and whether a failure is
 * reported. The first constructor argument is the jitter in percent, the second turns backoff on.
 * RunEnded records a result, and NextWait works out the wait from the interval, a random draw and,
 * with backoff, the streak of failures.
 */
#include "alerts/RepeatSchedule.hpp"

#include <gtest/gtest.h>

namespace tw {
namespace {

TEST(RepeatSchedule, JitterSpreadsTheWaitAroundTheInterval) {
    // A draw r gives interval * (1 + jitter * (2r - 1)): 20 percent at 0.75 is 60000 * 1.1 =
    // 66000. Jitter is held to 0..100, so -5 acts as 0 and 300 as 100.
    const struct {
        int jitter;
        double random;
        std::uint64_t wait;
    } rows[] = {
        {0, 0.0, 60000},   {0, 0.99, 60000}, {20, 0.0, 48000}, {20, 0.5, 60000},
        {20, 0.75, 66000}, {-5, 0.0, 60000}, {300, 0.0, 1},    {100, 0.9999, 119988},
    };
    for (const auto& row : rows)
        EXPECT_EQ(RepeatSchedule(row.jitter, 0).NextWait(60000, row.random), row.wait)
            << row.jitter << " " << row.random;
    EXPECT_EQ(RepeatSchedule(50, 0).NextWait(4294967295ULL, 0.99), 4294967295ULL); // held at the timer's limit
    // The shortest draw is 1 ms, never 0 (a timer that never ticks), unless the interval is 0.
    EXPECT_EQ(RepeatSchedule(100, 0).NextWait(1000, 0.0), 1u);
    EXPECT_EQ(RepeatSchedule(100, 0).NextWait(1000, 0.0004), 1u);
    EXPECT_EQ(RepeatSchedule(100, 0).NextWait(0, 0.5), 0u);
}

TEST(RepeatSchedule, BackoffDoublesUpToSixteenAndReportsEachStreakOnce) {
    RepeatSchedule schedule(0, 1);
    const struct {
        bool failed;
        bool reported;
        std::uint64_t nextWait;
    } steps[] = {
        {true, true, 2000},   {true, false, 4000},  {true, false, 8000}, {true, false, 16000},
        {true, false, 16000}, {false, false, 1000}, {true, true, 2000},  {false, false, 1000},
    };
    int i = 0;
    for (const auto& step : steps) {
        // RunEnded comes first because the wait already counts this result: the first failure
        // doubles 1000 to 2000.
        EXPECT_EQ(schedule.RunEnded(step.failed), step.reported) << "step " << i;
        EXPECT_EQ(schedule.NextWait(1000, 0.5), step.nextWait) << "step " << i;
        ++i;
    }
}

TEST(RepeatSchedule, WithoutBackoffEveryFailureIsReportedAndNothingWaitsLonger) {
    RepeatSchedule schedule(0, 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(schedule.RunEnded(true));
        EXPECT_EQ(schedule.NextWait(1000, 0.0), 1000u);
    }
}

} // namespace
} // namespace tw
