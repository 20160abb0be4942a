#include "search/profile/ProfileLocation.hpp"
#include "text/Error.hpp"

#include "TestPlatform.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace tw {
namespace {

namespace fs = std::filesystem;

class ProfileLocationTest : public ::testing::Test {
protected:
    tw::testing::TempDir temp_{"tw-location-"};
    const fs::path& dir_ = temp_.Path();
};

EnvironmentReader Environment(std::map<std::string, std::string> values) {
    return [values = std::move(values)](const char* name) -> const char* {
        const auto it = values.find(name);
        return it == values.end() ? nullptr : it->second.c_str();
    };
}

TEST_F(ProfileLocationTest, ChoosesTheProgramFolderOrTheUsersFolder) {
    const fs::path portable = dir_ / "portable";
    const fs::path installed = dir_ / "installed";
    fs::create_directories(portable);
    fs::create_directories(installed);
    std::ofstream(portable / "function.ini") << "[blockset]\n";
    struct Row {
        const char* name;
        fs::path programDir;
        std::map<std::string, std::string> environment;
        fs::path expected;
    };
    const Row rows[] = {
        {"profile beside the program wins", portable, {{"XDG_CONFIG_HOME", "/cfg"}, {"HOME", "/home/u"}}, portable},
        {"XDG_CONFIG_HOME", installed, {{"XDG_CONFIG_HOME", "/cfg"}, {"HOME", "/home/u"}}, "/cfg/ticketwatch"},
        {"HOME when XDG_CONFIG_HOME is unset", installed, {{"HOME", "/home/u"}}, "/home/u/.config/ticketwatch"},
        {"HOME when XDG_CONFIG_HOME is empty",
         installed,
         {{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/u"}},
         "/home/u/.config/ticketwatch"},
        {"a relative XDG_CONFIG_HOME is ignored",
         installed,
         {{"XDG_CONFIG_HOME", "cfg"}, {"HOME", "/home/u"}},
         "/home/u/.config/ticketwatch"},
        {"neither variable: the program folder", installed, {}, installed},
        {"empty HOME: the program folder", installed, {{"HOME", ""}}, installed},
        {"unknown program folder", fs::path(), {{"HOME", "/home/u"}}, "/home/u/.config/ticketwatch"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ProfileDirectory(row.programDir, Environment(row.environment)), row.expected) << row.name;
}

TEST_F(ProfileLocationTest, CreatesTheUsersFolderOnlyForItsOwnFiles) {
    const auto environment = Environment({{"XDG_CONFIG_HOME", (dir_ / "config").string()}});
    const fs::path user = dir_ / "config" / "ticketwatch";
    // A program folder that has gone is not made anew.
    CreateUserProfileDirectoryFor(dir_ / "gone" / "config.dat", environment);
    EXPECT_FALSE(fs::exists(dir_ / "gone"));
    CreateUserProfileDirectoryFor(user / "config.dat", environment);
    for (const fs::path& folder : {dir_ / "config", user}) {
        ASSERT_TRUE(fs::is_directory(folder)) << folder;
        EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all) << folder;
    }
    // An existing folder is left as it is.
    const auto open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;
    fs::permissions(user, open);
    CreateUserProfileDirectoryFor(user / "config.dat", environment);
    EXPECT_EQ(fs::status(user).permissions() & fs::perms::all, open);
}

TEST_F(ProfileLocationTest, ReportsAFolderThatCannotBeCreated) {
    std::ofstream(dir_ / "plain") << "x";
    fs::create_directories(dir_ / "locked");
    fs::permissions(dir_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    struct Row {
        fs::path configHome;
        std::string reason;
    };
    std::vector<Row> rows = {{dir_ / "plain", "File exists"}, {dir_ / "plain" / "sub", "File exists"}};
    if (::geteuid() != 0) // the superuser may write anywhere
        rows.push_back({dir_ / "locked", "Permission denied"});
    for (const Row& row : rows) {
        const fs::path file = row.configHome / "ticketwatch" / "config.dat";
        try {
            CreateUserProfileDirectoryFor(file, Environment({{"XDG_CONFIG_HOME", row.configHome.string()}}));
            ADD_FAILURE() << "no error for " << file;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + file.string() + "\". " + row.reason);
        }
    }
}

} // namespace
} // namespace tw
