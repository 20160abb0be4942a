// One watcher per folder: the folder's name for the claim, the claim itself, and the decision of a
// start (run, or ask the first watcher to come to the front and end).
#include "window/OneWatcher.hpp"
#include "TestPlatform.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace tw::window;
namespace fs = std::filesystem;

// The key has to depend on the folder and not on how its path is spelled, so that two starts meet
// at one claim. Folder b is created so that a/b/.. leads through a folder that exists; base/c is
// never created and still gives a key of its own.
TEST(OneWatcherTest, FolderKeyIsTheSameForEverySpellingOfAFolder) {
    const tw::testing::TempDir dir("tw-key-");
    const fs::path& base = dir.Path();
    fs::create_directories(base / "a" / "b");
    const std::string key = FolderKey(base / "a");
    EXPECT_EQ(key.size(), 16u);
    for (const fs::path& same : {base / "a" / "", base / "a" / "." / "", base / "a" / "b" / "..", base / "." / "a"})
        EXPECT_EQ(FolderKey(same), key) << same;
    if (tw::testing::kWindows) {
        // Windows ignores case in folder names, so A is folder a there; elsewhere the two may be
        // different folders and nothing is checked.
        EXPECT_EQ(FolderKey(base.string() + "/A"), key);
    }
    for (const fs::path& other : {base, base / "a" / "b", base / "c"})
        EXPECT_NE(FolderKey(other), key) << other;
}

// A claim lasts as long as the FolderClaim object that holds it: leaving the inner block destroys
// the holders, and only then can the same key be claimed again.
TEST(OneWatcherTest, AFolderIsClaimedOnceUntilItsClaimGoes) {
    const std::string key = FolderKey(fs::temp_directory_path() / tw::testing::TempName("tw-claim-"));
    const std::string other = FolderKey(fs::temp_directory_path() / tw::testing::TempName("tw-claim-other-"));
    {
        FolderClaim first(key);
        EXPECT_TRUE(first.Held());
        FolderClaim second(key);
        EXPECT_FALSE(second.Held());
        FolderClaim elsewhere(other);
        EXPECT_TRUE(elsewhere.Held());
    }
    FolderClaim again(key);
    EXPECT_TRUE(again.Held());
}

TEST(OneWatcherTest, ASecondStartSignalsTheFirstAndEnds) {
    struct Row {
        const char* name;
        bool claimed;
        int answersAt; // the attempt at which the first watcher answers; 0: never
        bool ends;
        int signals, pauses;
    };
    for (const Row& row : std::vector<Row>{
             {"the first start runs and signals no one", true, 1, false, 0, 0},
             {"a second start: the first answers at once", false, 1, true, 1, 0},
             {"the first is still starting: asked again after pauses", false, 3, true, 3, 2},
             {"the first never answers: the start still ends", false, 0, true, 5, 4},
         }) {
        SCOPED_TRACE(row.name);
        int signals = 0, pauses = 0;
        // The limit of 5 attempts has a pause between two attempts and none after the last: an
        // answer at attempt 3 takes 3 signals and 2 pauses, no answer takes 5 and 4. With
        // answersAt 0 the count, raised before it is compared, never matches.
        const StartSteps steps{[&] { return row.claimed; }, [&] { return ++signals == row.answersAt; },
                               [&] { ++pauses; }};
        EXPECT_EQ(EndsForFirstWatcher(steps, 5), row.ends);
        EXPECT_EQ(signals, row.signals);
        EXPECT_EQ(pauses, row.pauses);
    }
}
