// Reading and atomically replacing the settings file, through a symbolic link too.
#include "window/SettingsStore.hpp"
#include "text/Error.hpp"

#include "TestPlatform.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace tw::window;
using tw::testing::TempDir;

namespace {

// Reads the bytes without the store under test, in binary mode so that line ends arrive unchanged.
std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Keeps the permission bits only; stat follows links, so for a link this is the mode of its
// target.
mode_t Mode(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 0777;
}

} // namespace

// A missing file gives an empty optional, which a caller can tell from a file of no bytes.
TEST(SettingsStoreTest, MissingFileIsNoError) {
    TempDir dir;
    EXPECT_FALSE(ReadSettingsFile(dir / "config.dat").has_value());
}

TEST(SettingsStoreTest, FolderInItsPlaceCannotBeOpened) {
    TempDir dir;
    fs::create_directory(dir / "config.dat");
    try {
        ReadSettingsFile(dir / "config.dat");
        // Reached only if the read threw nothing; without it a read that succeeds would pass the
        // test.
        FAIL() << "no error";
    } catch (const tw::Error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + (dir / "config.dat").string() + "\". Is a directory");
    }
}

TEST(SettingsStoreTest, ReplacesWholeFileAndKeepsItsMode) {
    TempDir dir;
    const fs::path path = dir / "config.dat";
    WriteSettingsFile(path, "a much longer first version\r\n");
    ::chmod(path.c_str(), 0640);
    // The length 5 is given because the text holds a NUL, where a plain literal would end. This
    // text is shorter than the first, so leftovers of the old content would show.
    WriteSettingsFile(path, std::string("b\0c\r\n", 5));
    EXPECT_EQ(*ReadSettingsFile(path), std::string("b\0c\r\n", 5));
    EXPECT_EQ(Mode(path), 0640u);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"config.dat"});
}

TEST(SettingsStoreTest, NewFileFollowsTheUmask) {
    TempDir dir;
    const fs::path path = dir / "config.dat";
    // The umask belongs to the whole process, so it is set back before the check. A new file's
    // 0666 without the bits of 022 is 0644.
    const mode_t old = ::umask(022);
    WriteSettingsFile(path, "x");
    ::umask(old);
    EXPECT_EQ(Mode(path), 0644u);
}

// A linked config.dat stays a link: the bytes go to the file it leads to, the temporary file lies
// beside that file, and a link to a file not yet there creates it.
TEST(SettingsStoreTest, LinkStaysALink) {
    for (const bool targetExists : {true, false}) {
        SCOPED_TRACE(targetExists ? "target exists" : "target missing");
        TempDir program, shared;
        const fs::path target = shared / "settings.txt";
        if (targetExists)
            WriteSettingsFile(target, "old\r\n");
        // The link is relative, so it must be resolved from the folder it lies in and not from the
        // current one. With two folders a temporary file left on either side would show.
        fs::create_symlink(fs::relative(target, program.Path()), program / "config.dat");
        SettingsFileStore store(program / "config.dat");
        store.Write("new\r\n");
        EXPECT_TRUE(fs::is_symlink(program / "config.dat"));
        EXPECT_EQ(Slurp(target), "new\r\n");
        EXPECT_EQ(*store.Read(), "new\r\n");
        EXPECT_EQ(program.Entries(), std::vector<std::string>{"config.dat"});
        EXPECT_EQ(shared.Entries(), std::vector<std::string>{"settings.txt"});
    }
}

// Renaming over a file needs write access to its folder only, so the target's own mode has to be
// respected separately. The error names the link that was asked for, not its target.
TEST(SettingsStoreTest, LinkToReadOnlyFileIsNotReplaced) {
    TempDir dir;
    const fs::path target = dir / "settings.txt";
    WriteSettingsFile(target, "old\r\n");
    ::chmod(target.c_str(), 0444);
    fs::create_symlink("settings.txt", dir / "config.dat");
    try {
        WriteSettingsFile(dir / "config.dat", "new\r\n");
        FAIL() << "no error";
    } catch (const tw::Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot create file \"" + (dir / "config.dat").string() + "\". Permission denied");
    }
    EXPECT_EQ(Slurp(target), "old\r\n");
    EXPECT_TRUE(fs::is_symlink(dir / "config.dat"));
}
