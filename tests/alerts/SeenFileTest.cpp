// The file of seen keys, seen.dat: saved whole through a temporary file of its own, read back, and
// a missing, unreadable or misplaced file starts afresh.
#include "alerts/SeenStore.hpp"

#include "TestPlatform.hpp"
#include "text/Collation.hpp"
#include "text/Error.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace tw {
namespace {

constexpr std::int64_t kNow = 1'800'000'000;

TEST(SeenFile, SavedAtomicallyAndReadBackAndUnreadableFilesStartAfresh) {
    const CodePage code = CodePage::Utf8();
    const Collation collation("zh_CN", code);
    const tw::testing::TempDir temp("tw-seen-");
    const std::filesystem::path& dir = temp.Path();
    SeenStore store(collation);
    store.Add("http://x/1", kNow);
    SaveSeenFile(dir / "seen.dat", store);
    EXPECT_FALSE(std::filesystem::exists(dir / "seen.dat.new"));
    EXPECT_TRUE(LoadSeenFile(dir / "seen.dat", collation, kNow).Contains("http://x/1"));
    EXPECT_EQ(LoadSeenFile(dir / "none.dat", collation, kNow).Size(), 0u);
    EXPECT_EQ(LoadSeenFile(dir, collation, kNow).Size(), 0u); // a directory
    EXPECT_THROW(SaveSeenFile(dir / "no" / "such" / "seen.dat", store), Error);

    // Saved as the settings file is: a name of its own for the temporary file, so another
    // program's (here a folder in the way) never clashes, and a link stays a link.
    std::filesystem::create_directories(dir / "seen.dat.new");
    store.Add("http://x/2", kNow);
    SaveSeenFile(dir / "seen.dat", store);
    EXPECT_TRUE(LoadSeenFile(dir / "seen.dat", collation, kNow).Contains("http://x/2"));
    if (!tw::testing::kWindows) {
        std::filesystem::create_directories(dir / "real");
        std::filesystem::create_symlink("real/kept.dat", dir / "linked.dat");
        SaveSeenFile(dir / "linked.dat", store);
        EXPECT_TRUE(std::filesystem::is_symlink(dir / "linked.dat"));
        EXPECT_TRUE(LoadSeenFile(dir / "real" / "kept.dat", collation, kNow).Contains("http://x/2"));
    }
}

} // namespace
} // namespace tw
