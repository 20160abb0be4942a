// One watcher per folder as the window starts: run, ask the first window to come to the front and
// end, or say that a command-line watcher holds the folder or that its holder does not answer.
#include "window/OneWatcher.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tw::window;

TEST(OneWatcherTest, ASecondStartSignalsTheFirstAndEnds) {
    struct Row {
        const char* name;
        bool claimed;
        int watchSaysAt; // the attempt at which the holder says it is a command-line watcher; 0: never
        int answersAt;   // the attempt at which the first window answers; 0: never
        StartVerdict verdict;
        int signals, pauses;
    };
    for (const Row& row : std::vector<Row>{
             {"the first start runs and signals no one", true, 0, 1, StartVerdict::Run, 0, 0},
             {"a second start: the first answers at once", false, 0, 1, StartVerdict::FrontAsked, 1, 0},
             {"the first is still starting: asked again after pauses", false, 0, 3, StartVerdict::FrontAsked, 3, 2},
             {"the first never answers: the start ends and says so", false, 0, 0, StartVerdict::NoAnswer, 5, 4},
             {"a watcher holds the folder: nothing to bring to the front", false, 1, 0, StartVerdict::HeldByWatch, 0,
              0},
             {"a watcher that says so once it has started", false, 2, 0, StartVerdict::HeldByWatch, 1, 1},
         }) {
        SCOPED_TRACE(row.name);
        int asked = 0, signals = 0, pauses = 0;
        const StartSteps steps{[&] { return row.claimed; }, [&] { return ++asked == row.watchSaysAt; },
                               [&] { return ++signals == row.answersAt; }, [&] { ++pauses; }};
        EXPECT_EQ(DecideStart(steps, 5), row.verdict);
        EXPECT_EQ(signals, row.signals);
        EXPECT_EQ(pauses, row.pauses);
    }
}

TEST(OneWatcherTest, AStartThatEndsWithoutAWindowSaysWhyAndNamesTheFolder) {
    const std::u16string folder = u"/home/user/.config/ticketwatch";
    EXPECT_EQ(StartMessage(StartVerdict::Run, folder), std::nullopt);
    EXPECT_EQ(StartMessage(StartVerdict::FrontAsked, folder), std::nullopt);
    for (const StartVerdict verdict : {StartVerdict::HeldByWatch, StartVerdict::NoAnswer}) {
        const auto message = StartMessage(verdict, folder);
        ASSERT_TRUE(message);
        EXPECT_NE(message->find(folder), std::u16string::npos);
    }
    EXPECT_NE(StartMessage(StartVerdict::HeldByWatch, folder)->find(u"ticketwatch-cli watch"), std::u16string::npos);
    EXPECT_NE(StartMessage(StartVerdict::HeldByWatch, folder), StartMessage(StartVerdict::NoAnswer, folder));
}
