#pragma once
// Another program run as a child of this one, for the pages a browser draws: started with its
// arguments one by one (never through a shell, so no text of a page or profile can change what is
// run), its standard output read into memory, its standard error kept for a message, and it and
// every process it started ended when the time runs out or the caller asks to stop. The operating
// system's part is in ChildProcessPosix.cpp (posix_spawn, a process group) and
// ChildProcessWindows.cpp (CreateProcessW, a job object). Tested by ChildProcessTest.cpp.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tw {

// The most a child's standard output may hold; its standard error is kept to the first kMaxChildErrBytes.
inline constexpr std::size_t kMaxChildOutBytes = 256u << 20;
inline constexpr std::size_t kMaxChildErrBytes = 64u << 10;

struct ChildOptions {
    std::chrono::milliseconds TimeLimit{30000};
    // Runs at least every WaitInterval while the child runs; false ends the child at once.
    std::function<bool()> KeepWaiting;
    std::chrono::milliseconds WaitInterval{50};
    // False: the child's output is not read (it goes nowhere) and the wait has no time limit, for
    // a program the user works in until they close it.
    bool ReadOutput = true;
};

struct ChildResult {
    enum class End {
        Exited,   // the program ended by itself; ExitCode says how
        TimedOut, // the time limit ran out and the program was ended
        Stopped,  // KeepWaiting answered false and the program was ended
        TooLong,  // its output passed kMaxChildOutBytes and the program was ended
    };
    End Ending = End::Exited;
    int ExitCode = 0; // with Exited: the exit status, or 128 + the signal that ended it
    std::string Out;
    std::string Err;
};

// Runs 'program' with 'arguments' (each one argument: on Windows UTF-8 texts, on POSIX the bytes
// the program gets) and waits for it as 'options'
// say. Throws Error "Cannot start <program>: <reason>" when it cannot be started. However it ends,
// no process it started is left running.
ChildResult RunChild(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                     const ChildOptions& options);

// 'path' as an argument of RunChild.
std::string PathArgument(const std::filesystem::path& path);

// True when this process runs with the administrator's rights (root on Linux), under which a
// browser's sandbox refuses to start.
bool RunsAsAdministrator();

// The places where a browser that can draw pages headless is installed on this system, in the
// order they are tried: on Linux the names chromium, chromium-browser, google-chrome,
// google-chrome-stable and microsoft-edge on PATH; on Windows Microsoft Edge and Google Chrome in
// the program folders and the user's local application folder. Only those that exist.
std::vector<std::filesystem::path> InstalledBrowsers();

} // namespace tw
