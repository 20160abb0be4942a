// ticketwatch-cli watch as a process: new-only across runs and a restart against a local server
// whose page changes between runs, the push it sends, usage errors, signals and exit status.
#include "CliRunner.hpp"
#include "WatchFixture.hpp"
#include "alerts/FolderClaim.hpp"
#include "net/ScriptedServer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <thread>
#include <unistd.h>

// Runs the command-line watcher as a real child process against local servers and checks the bytes
// it prints, the pushes it sends, the state file it leaves and its exit status. Runs that end by
// themselves go through RunCli, which hands back status, output and errors; watchers that must
// still be alive while something else happens go through Background, which is polled through its
// output file. The profile sits in the test's temporary folder, and the default state file
// seen.dat lands beside it, so successive processes in one test share what was already announced.
// Each scripted page answers one run, in order.
extern char** environ;

namespace tw {
namespace {

using testing::Page;
using testing::ReadAll;
using testing::RunCli;
using tw::testing::Reply;
using tw::testing::ScriptedServer;

class WatchCommandTest : public ::testing::Test {
protected:
    // Each call overwrites the same function.ini, so a later profile in a test replaces the
    // earlier one while seen.dat beside it stays.
    std::string WriteProfile(const std::string& base, const std::string& extra) {
        const std::string path = (dir_ / "function.ini").string();
        // The unnamed stream closes at the end of this statement, so the file is complete before a
        // child process reads it.
        std::ofstream(path, std::ios::binary) << testing::ExampleProfile(base, extra);
        return path;
    }
    // 'every' is in seconds, and 'runs' of "0" means no end. Both stay strings so that tests can
    // pass invalid values; further options are appended to the result.
    std::vector<std::string> Args(const std::string& profile, const std::string& every, const std::string& runs) {
        return {"watch",  "--profile", profile,   "--from", "北京",   "--to", "上海",
                "--date", "2-5",       "--every", every,    "--runs", runs};
    }

    // Must stay above dir_, which refers into it: members are initialized in the order they are
    // declared.
    tw::testing::TempDir temp_{"tw-watch-"};
    const std::filesystem::path& dir_ = temp_.Path();
};

// Closes every listing and also every run, so a run with nothing new prints exactly one of these.
const std::string kSeparator = "--------------------------------\n";

// The text printed for the fixture's Listing(id). The page's telephone loses its dashes: for id 3,
// 138-0000-1003 becomes 13800001003.
std::string Hit(int id) {
    return "北京-上海 2-5 G" + std::to_string(id) + " 二等座\nhttp://tickets.example.com/item/" + std::to_string(id) +
           "\n1380000" + std::to_string(1000 + id) + "\n备注\n" + kSeparator;
}

TEST_F(WatchCommandTest, NewOnlyAcrossRunsAndARestartWithThePush) {
    // Two pages for the first process and one for the restart. The order of listings changes
    // between them, so only their identity can tell that 3 is new in the second run and that
    // nothing is new in the third.
    ScriptedServer site(
        {tw::testing::Ok(Page({1, 2})), tw::testing::Ok(Page({3, 2, 1})), tw::testing::Ok(Page({1, 2, 3}))});
    ScriptedServer push(std::vector<Reply>(3, tw::testing::Ok("{\"errcode\":0}")));
    const std::string profile = WriteProfile(
        site.Base(), "[alerts]\nnewonly=1\nnotifyurl=" + push.Base() +
                         "/robot/send\nnotifybody={\"msgtype\":\"text\",\"text\":{\"content\":\"[TEXT]\"}}\n"
                         "notifytype=application/json\n");
    const auto first = RunCli(Args(profile, "1", "2"));
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, Hit(1) + Hit(2) + kSeparator + Hit(3) + kSeparator);
    EXPECT_EQ(first.err, "有2张新票\n有1张新票\n");
    EXPECT_TRUE(std::filesystem::exists(dir_ / "seen.dat")); // beside the profile

    // A new process, so only seen.dat can tell it that 1, 2 and 3 were announced; it must print no
    // listing and push nothing.
    const auto restart = RunCli(Args(profile, "1", "1"));
    EXPECT_EQ(restart.status, 0) << restart.err;
    EXPECT_EQ(restart.out, kSeparator);
    EXPECT_EQ(restart.err, "");

    const auto requests = push.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // The second request is the push for listing 3. The body begins after the blank line that ends
    // the headers, hence the 4 bytes skipped.
    const std::string body = requests[1].Bytes.substr(requests[1].Bytes.find("\r\n\r\n") + 4);
    // Line breaks in the text must arrive as the two characters \n, or the JSON string would be
    // invalid. The separator that ends a printed listing is absent here.
    EXPECT_EQ(body, "{\"msgtype\":\"text\",\"text\":{\"content\":\"有1张新票\\n北京-上海 2-5 G3 二等座\\n"
                    "http://tickets.example.com/item/3\\n13800001003\\n备注\"}}");
    EXPECT_NE(requests[1].Bytes.find("\r\nContent-Type: application/json\r\n"), std::string::npos);
}

TEST_F(WatchCommandTest, StateFileOptionAndAPushServerThatIsDown) {
    ScriptedServer site(std::vector<Reply>(2, tw::testing::Ok(Page({5}))));
    const std::string down = "http://127.0.0.1:" + std::to_string(tw::testing::UnusedPort());
    const std::string profile = WriteProfile(site.Base(), "[alerts]\nnotifyurl=" + down + "/KEY/[TITLE]\n");
    auto args = Args(profile, "1", "2");
    args.insert(args.end(), {"--state", (dir_ / "elsewhere.dat").string()});
    const auto r = RunCli(args);
    EXPECT_EQ(r.status, 0) << r.err; // a failed push never fails the watcher
    // Without newonly the second run prints listing 5 again.
    EXPECT_EQ(r.out, Hit(5) + kSeparator + Hit(5) + kSeparator);
    // Both runs fail to push, but the failure is reported only after the first; the second adds
    // just its count line.
    EXPECT_EQ(r.err, "有1张票\npush failed: 127.0.0.1: Socket Error # 10061\r\nConnection refused.\n有1张票\n");
    // The push address can carry a key in its path, so the error may name the host but not the
    // path.
    EXPECT_EQ(r.err.find("KEY"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "elsewhere.dat")); // state only with newonly
}

TEST_F(WatchCommandTest, AStateThatCannotBeSavedEndsWithStatus1) {
    ScriptedServer site({tw::testing::Ok(Page({8}))});
    const std::string profile = WriteProfile(site.Base(), "[alerts]\nnewonly=1\n");
    // A folder at the state file's path makes the save fail, and the entry inside it keeps it from
    // being replaced by a rename.
    std::filesystem::create_directories(dir_ / "blocked" / "in the way");
    auto args = Args(profile, "1", "1");
    args.insert(args.end(), {"--state", (dir_ / "blocked").string()});
    const auto r = RunCli(args);
    EXPECT_EQ(r.status, 1);
    // The listing is printed before the save fails, so the error costs the exit status but not the
    // announcement.
    EXPECT_EQ(r.out, Hit(8) + kSeparator);
    EXPECT_EQ(r.err, "有1张新票\nCannot create file \"" + (dir_ / "blocked").string() + "\". Is a directory\n");
}

TEST_F(WatchCommandTest, UsageErrorsAndAFailedLastRun) {
    const std::string base = "http://127.0.0.1:" + std::to_string(tw::testing::UnusedPort());
    const std::string profile = WriteProfile(base, "");
    // The upper limit is the largest whole number of seconds whose milliseconds fit in 32 bits:
    // 4294967000 does, 4294968000 exceeds 4294967295.
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string firstErrLine;
    } rows[] = {
        {"no interval",
         {"watch", "--profile", profile, "--from", "北京", "--to", "上海", "--date", "2-5"},
         "ticketwatch-cli watch: --from, --to, --date and --every are required"},
        {"interval 0", Args(profile, "0", "1"),
         "ticketwatch-cli watch: --every takes a number of seconds from 1 to 4294967"},
        {"interval past the timer", Args(profile, "4294968", "1"),
         "ticketwatch-cli watch: --every takes a number of seconds from 1 to 4294967"},
        {"runs not a number", Args(profile, "1", "-1"),
         "ticketwatch-cli watch: --runs takes a number of runs (0: never stop)"},
        {"unknown option", {"watch", "--page", "x"}, "ticketwatch-cli watch: unexpected argument '--page'"},
    };
    for (const auto& row : rows) {
        const auto r = RunCli(row.args);
        EXPECT_EQ(r.status, 2) << row.name;
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), row.firstErrLine) << row.name;
    }
    // The arguments are valid here, so the failure comes from the run itself: status 1 instead of
    // 2, with the run's separator still printed.
    const auto down = RunCli(Args(profile, "1", "1"));
    EXPECT_EQ(down.status, 1);
    EXPECT_EQ(down.out, kSeparator);
    EXPECT_EQ(down.err, "Socket Error # 10061\r\nConnection refused.\nin the page request for 上海 (" + base +
                            "/piao/上海.html?from=北京)\n");
    EXPECT_EQ(RunCli({"watch", "--help"}).status, 0);
}

// The watcher as a background process, its output in files.
class Background {
public:
    explicit Background(const std::vector<std::string>& args, const std::filesystem::path& dir)
        : out_(dir / "bg.out"), err_(dir / "bg.err") {
        std::vector<std::string> argv = {TW_CLI_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        // Points into the strings of argv, so argv must be complete before this is filled and must
        // outlive the spawn call.
        std::vector<char*> raw;
        for (auto& a : argv)
            raw.push_back(a.data());
        raw.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        // O_TRUNC matters when a test starts several watchers in one folder: output left by the
        // previous one would satisfy WaitForOutput at once.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (::posix_spawn(&pid_, TW_CLI_PATH, &actions, nullptr, raw.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Background() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // Waits (at most 20 s) until standard output holds 'text'.
    bool WaitForOutput(const std::string& text) const {
        for (int i = 0; i < 2000; ++i) {
            if (ReadAll(out_.string()).find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // The exit status after 'signal', or -1 when the process did not end within 20 s.
    int StopWith(int signal) {
        ::kill(pid_, signal);
        for (int i = 0; i < 2000; ++i) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                // The process has been reaped and its number may be reused, so the destructor must
                // not signal it.
                pid_ = -1;
                // A process killed by the signal gives 128 plus its number, 143 for SIGTERM, so a
                // 0 shows that the watcher caught the signal and exited by itself.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
    std::string Out() const { return ReadAll(out_.string()); }

private:
    std::filesystem::path out_, err_;
    pid_t pid_ = -1;
};

TEST_F(WatchCommandTest, SignalsEndTheWaitCleanlyWithTheStateSaved) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        // Otherwise listing 7 would be known from the previous signal's watcher, would not be
        // printed, and the wait below would run out.
        std::filesystem::remove(dir_ / "seen.dat");
        ScriptedServer site({tw::testing::Ok(Page({7}))});
        const std::string profile = WriteProfile(site.Base(), "[alerts]\nnewonly=1\n");
        // With an hour between runs and no limit on them, only the signal can end this process
        // within the test.
        Background watcher(Args(profile, "3600", "0"), dir_);
        ASSERT_TRUE(watcher.WaitForOutput(Hit(7) + kSeparator)) << signal;
        EXPECT_EQ(watcher.StopWith(signal), 0) << signal; // the hour's wait ends at once
        EXPECT_EQ(watcher.Out(), Hit(7) + kSeparator) << signal;
        EXPECT_NE(ReadAll((dir_ / "seen.dat").string()).find("http://tickets.example.com/item/7"), std::string::npos)
            << signal;
    }
}

TEST_F(WatchCommandTest, AStateFileInUseByAWindowOrAnotherWatcherEndsTheStartWithStatus1) {
    ScriptedServer site(std::vector<Reply>(3, tw::testing::Ok(Page({4}))));
    const std::string profile = WriteProfile(site.Base(), "[alerts]\nnewonly=1\n");
    const std::string state = (dir_ / "seen.dat").string();
    const std::string refusal = "The state file " + state + " is in use by ";
    const std::string advice = "; end that one first, or give this watcher a state file of its own with --state\n";
    {
        // The window of the profile's folder writes the same seen.dat.
        const FolderClaim window(FolderKey(dir_), Claimant::Window);
        const auto r = RunCli(Args(profile, "1", "1"));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, refusal + "the ticketwatch window of its folder" + advice);
    }
    // The window's claim ended with the block above, so this watcher can start. It holds the state
    // file until it is stopped near the end of the test.
    Background first(Args(profile, "3600", "0"), dir_);
    ASSERT_TRUE(first.WaitForOutput(Hit(4) + kSeparator));
    const auto second = RunCli(Args(profile, "1", "1"));
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(second.err, refusal + "another ticketwatch-cli watch" + advice);
    {
        const FolderClaim window(FolderKey(dir_), Claimant::Window);
        EXPECT_FALSE(window.Held()); // and a window of the folder finds it held by the watcher
        EXPECT_EQ(window.Holder(), Claimant::Watch);
    }
    auto own = Args(profile, "1", "1");
    // mine.dat lies in the same folder as seen.dat, yet the start succeeds beside the running
    // watcher. Being new, it knows no listing, so 4 is printed again.
    own.insert(own.end(), {"--state", (dir_ / "mine.dat").string()});
    const auto mine = RunCli(own);
    EXPECT_EQ(mine.status, 0) << mine.err; // a state file of its own
    EXPECT_EQ(mine.out, Hit(4) + kSeparator);
    EXPECT_EQ(first.StopWith(SIGTERM), 0);
    // One request from the first watcher and one from the watcher with its own state file.
    EXPECT_EQ(site.Requests().size(), 2u); // the refused starts asked the site nothing
}

} // namespace
} // namespace tw
