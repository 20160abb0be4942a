// A child program: its arguments arrive one by one as given, its output is read, and however it
// ends (by itself, at the time limit, when the caller stops it) nothing it started keeps running.
#include "search/page/ChildProcess.hpp"

#include "text/Error.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>
#include <thread>

namespace tw {
namespace {

const std::filesystem::path kShell = "/bin/sh";

// A process that has ended but is not yet reaped (a zombie) counts as ended.
bool Alive(int pid) {
    if (::kill(pid, 0) != 0)
        return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
}

TEST(ChildProcess, ArgumentsArriveAsGivenAndOutputAndStatusComeBack) {
    const std::vector<std::string> odd = {"two words", "quote\" and 'single'", "$(echo no)", ";|&", "", "上海"};
    std::vector<std::string> arguments = {"-c", "printf '%s\\n' \"$@\"; echo oops >&2; exit 3", "sh"};
    arguments.insert(arguments.end(), odd.begin(), odd.end());
    const ChildResult result = RunChild(kShell, arguments, {});
    EXPECT_EQ(result.Ending, ChildResult::End::Exited);
    EXPECT_EQ(result.ExitCode, 3);
    std::string expected;
    for (const std::string& argument : odd)
        expected += argument + "\n";
    EXPECT_EQ(result.Out, expected);
    EXPECT_EQ(result.Err, "oops\n");
}

TEST(ChildProcess, TheTimeLimitAndAStopEndTheChildAndWhatItStarted) {
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "timed out");
        ChildOptions options;
        options.TimeLimit = std::chrono::milliseconds(stop ? 60000 : 300);
        int asked = 0;
        if (stop)
            options.KeepWaiting = [&] { return ++asked < 5; };
        const auto start = std::chrono::steady_clock::now();
        // The grandchild's pid comes first on standard output.
        const ChildResult result = RunChild(kShell, {"-c", "sleep 30 & echo $!; sleep 30"}, options);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_EQ(result.Ending, stop ? ChildResult::End::Stopped : ChildResult::End::TimedOut);
        const int grandchild = std::stoi(result.Out.empty() ? "0" : result.Out);
        ASSERT_GT(grandchild, 0);
        for (int i = 0; i < 100 && Alive(grandchild); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20)); // reaped by init meanwhile
        EXPECT_FALSE(Alive(grandchild));
    }
}

TEST(ChildProcess, AProgramThatCannotStartIsAnError) {
    try {
        RunChild("/nonexistent/browser", {}, {});
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Cannot start /nonexistent/browser: ", 0), 0u) << e.what();
    }
}

} // namespace
} // namespace tw
