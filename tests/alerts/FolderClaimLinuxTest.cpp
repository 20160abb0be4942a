// The folder of the claims on Linux: one only the user can write, never a name in the shared
// temporary folder that another local user could make first; and a claim's lock file goes with it.
#include "TestPlatform.hpp"
#include "alerts/FolderClaim.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>

using namespace tw;
namespace fs = std::filesystem;

namespace {

// Checks which folder ClaimFolder picks for the claims and what becomes of a claim's lock file.
// The first test builds folders with set permissions and hands ClaimFolder a made-up environment
// and login folder, so the tester's own settings play no part in the choice. The second follows
// one lock file from ClaimPath through the life of a FolderClaim. Mode reads the permission bits
// with lstat, so a link is not followed, and gives -1 for a path that can't be read.
int Mode(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

} // namespace

TEST(FolderClaimLinuxTest, TheClaimsLieInAFolderOnlyTheUserCanWrite) {
    const tw::testing::TempDir dir("tw-claims-");
    const fs::path base = dir.Path();
    const fs::path runtime = base / "runtime", open = base / "open", cache = base / "cache", home = base / "home";
    // The umask can take bits away when a folder is created, so the permissions are set in a step
    // of their own.
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    fs::create_directory(open);
    fs::permissions(open, fs::perms::all);
    const fs::path openCache = base / "open-cache", linkedCache = base / "linked-cache";
    fs::create_directories(openCache / "ticketwatch-run");
    fs::permissions(openCache / "ticketwatch-run", fs::perms::all);
    fs::create_directories(linkedCache);
    // The link leads to a folder with mode 0700, so only its being a link can get it refused.
    fs::create_directory_symlink(runtime, linkedCache / "ticketwatch-run");

    struct Row {
        const char* name;
        std::map<std::string, std::string> environment;
        fs::path loginRuntime;
        // Empty when no folder may be used.
        std::optional<fs::path> folder;
    };
    for (const Row& row : std::vector<Row>{
             {"the runtime folder", {{"XDG_RUNTIME_DIR", runtime}, {"HOME", home}}, open, runtime},
             {"a runtime folder others can write is passed over",
              {{"XDG_RUNTIME_DIR", open}, {"XDG_CACHE_HOME", cache}},
              {},
              cache / "ticketwatch-run"},
             {"a relative runtime folder is passed over",
              {{"XDG_RUNTIME_DIR", "run"}, {"XDG_CACHE_HOME", cache}},
              {},
              cache / "ticketwatch-run"},
             {"no runtime folder named: the login's", {{"XDG_CACHE_HOME", cache}}, runtime, runtime},
             {"nor a login's to be had: under the cache folder",
              {{"XDG_CACHE_HOME", cache}},
              open,
              cache / "ticketwatch-run"},
             {"no cache folder named: under the home folder",
              {{"HOME", home}},
              base / "missing",
              home / ".cache" / "ticketwatch-run"},
             {"a folder there that others can write is not taken", {{"XDG_CACHE_HOME", openCache}}, {}, std::nullopt},
             {"nor a link", {{"XDG_CACHE_HOME", linkedCache}}, {}, std::nullopt},
             {"no folder of the user's at all", {}, {}, std::nullopt},
         }) {
        SCOPED_TRACE(row.name);
        // Answers as getenv does, with null for a name not set; the pointer stays valid because
        // the row outlives the call.
        const auto folder = ClaimFolder(
            [&row](const char* name) -> const char* {
                const auto at = row.environment.find(name);
                return at == row.environment.end() ? nullptr : at->second.c_str();
            },
            row.loginRuntime);
        EXPECT_EQ(folder, row.folder);
        if (folder && row.folder) {
            // Nothing above creates the cache or home folders, so this also shows that ClaimFolder
            // makes the missing ones: Mode would give -1 otherwise.
            EXPECT_EQ(Mode(*folder), 0700);
        }
    }
    EXPECT_EQ(Mode(openCache / "ticketwatch-run"), 0777); // left as it was found
}

TEST(FolderClaimLinuxTest, AClaimsLockFileGoesWithIt) {
    const std::string key = FolderKey(fs::temp_directory_path() / tw::testing::TempName("tw-claim-"));
    const fs::path lock = ClaimPath(key, "lock");
    ASSERT_FALSE(lock.empty());
    EXPECT_NE(lock.parent_path(), fs::temp_directory_path());
    {
        const FolderClaim claim(key, Claimant::Watch);
        ASSERT_TRUE(claim.Held());
        EXPECT_TRUE(fs::exists(lock));
        // Refused even within the same process; it is destroyed before the first claim, as locals
        // go in reverse order.
        const FolderClaim later(key, Claimant::Window);
        EXPECT_FALSE(later.Held());
    }
    EXPECT_FALSE(fs::exists(lock));
}
