// One watcher per seen.dat: the folder's and the state file's names for the claim, and the claim
// itself with who holds it.
#include "alerts/FolderClaim.hpp"
#include "TestPlatform.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace tw;
namespace fs = std::filesystem;

// Checks the chain from a path to a claim: FolderKey and SeenFileKey turn paths into keys, and a
// FolderClaim on a key shuts out later claims on it until it is destroyed. Equal keys are what
// make two claims clash, so the tests cover both spellings that must agree and paths that must
// differ.
TEST(FolderClaimTest, FolderKeyIsTheSameForEverySpellingOfAFolder) {
    const tw::testing::TempDir dir("tw-key-");
    const fs::path& base = dir.Path();
    // The inner folder has to exist for the spelling "a/b/.." below to lead back to "a".
    fs::create_directories(base / "a" / "b");
    const std::string key = FolderKey(base / "a");
    EXPECT_EQ(key.size(), 16u);
    for (const fs::path& same : {base / "a" / "", base / "a" / "." / "", base / "a" / "b" / "..", base / "." / "a"})
        EXPECT_EQ(FolderKey(same), key) << same;
    if (tw::testing::kWindows) {
        EXPECT_EQ(FolderKey(base.string() + "/A"), key);
    }
    // The folder "c" is never created, yet it gets a key of its own.
    for (const fs::path& other : {base, base / "a" / "b", base / "c"})
        EXPECT_NE(FolderKey(other), key) << other;
}

TEST(FolderClaimTest, AFoldersSeenDatIsClaimedAsTheFolderAndOtherStateFilesByTheirOwnPath) {
    const tw::testing::TempDir dir("tw-key-");
    const fs::path& base = dir.Path();
    fs::create_directories(base / "a");
    const std::string folder = FolderKey(base / "a");
    EXPECT_EQ(SeenFileKey(base / "a" / "seen.dat"), folder);       // the window's state file
    EXPECT_EQ(SeenFileKey(base / "a" / "." / "seen.dat"), folder); // however it is spelt
    const std::string mine = SeenFileKey(base / "a" / "mine.dat");
    // Another name in the same folder, then the default name in the parent and in a subfolder.
    for (const fs::path& other : {base / "a" / "yours.dat", base / "seen.dat", base / "a" / "b" / "seen.dat"}) {
        EXPECT_NE(SeenFileKey(other), folder) << other;
        EXPECT_NE(SeenFileKey(other), mine) << other;
    }
}

TEST(FolderClaimTest, AFolderIsClaimedOnceUntilItsClaimGoes) {
    const std::string key = FolderKey(fs::temp_directory_path() / tw::testing::TempName("tw-claim-"));
    const std::string other = FolderKey(fs::temp_directory_path() / tw::testing::TempName("tw-claim-other-"));
    for (const Claimant first : {Claimant::Window, Claimant::Watch}) {
        SCOPED_TRACE(first == Claimant::Window ? "a window first" : "a watcher first");
        {
            FolderClaim held(key, first);
            EXPECT_TRUE(held.Held());
            EXPECT_EQ(held.Holder(), std::nullopt); // this process is the holder
            for (const Claimant second : {Claimant::Window, Claimant::Watch}) {
                // Each refused claim ends with its turn of the loop; the second turn shows that
                // its end does not release the first claim.
                FolderClaim later(key, second);
                EXPECT_FALSE(later.Held());
                EXPECT_EQ(later.Holder(), first);
            }
            FolderClaim elsewhere(other, Claimant::Window);
            EXPECT_TRUE(elsewhere.Held());
        }
        // Goes at the end of the turn, which leaves the key free for the next kind of first
        // claimant.
        FolderClaim again(key, Claimant::Watch);
        EXPECT_TRUE(again.Held());
    }
}
