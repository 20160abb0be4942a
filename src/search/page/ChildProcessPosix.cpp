/*
 * Starts a program with posix_spawn, collects its output through two pipes and looks up browsers
 * on PATH. RunChild is one loop on the calling thread: it polls for the exit, tests the reasons to
 * end early, then waits on the open pipes for at most one WaitInterval and drains them with
 * ReadSome. Ending the child by kill(-pid) relies on the spawn having put it in a group whose id
 * is its own pid. The Fd objects close the pipe ends on a return and on a throw alike.
 */
#include "search/page/ChildProcess.hpp"

#include "text/Error.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tw {

namespace {

// How long the output of a child that has ended is still read: a grandchild that escaped its
// group and keeps the pipe open must not hold the run.
constexpr std::chrono::milliseconds kDrainLimit{2000};

// Sole owner of one descriptor, with -1 for none. Copying is deleted because two owners would
// close the same number twice, the second time perhaps after the system had given it to another
// file.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { Close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }
    void Close() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    void Reset(int fd) {
        Close();
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

// A pipe whose ends are not inherited by the child; the spawn's dup2 gives it its own copy.
void MakePipe(Fd& readEnd, Fd& writeEnd, const std::string& program) {
    int fds[2];
    if (::pipe(fds) != 0)
        throw Error("Cannot start " + program + ": " + std::strerror(errno));
    // Handed to the owners before anything else, so if the second MakePipe of a run throws, the
    // first pipe is closed as RunChild unwinds.
    readEnd.Reset(fds[0]);
    writeEnd.Reset(fds[1]);
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
}

// Folds a wait status into one number as shells do: exit(3) gives 3, an end by SIGKILL (9) gives
// 128 + 9 = 137.
int ExitCodeOf(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// Reads what is there; false at the end of the stream.
bool ReadSome(int fd, std::string& into, std::size_t limit, bool& tooLong) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            // With a limit of 65536 and 65530 bytes held, a read of 10 keeps 6 and sets tooLong.
            // Bytes past the limit are still read and dropped, so a child with a long standard
            // error does not block on a full pipe.
            const std::size_t room = limit > into.size() ? limit - into.size() : 0;
            into.append(buffer, std::min<std::size_t>(room, static_cast<std::size_t>(n)));
            if (static_cast<std::size_t>(n) > room)
                tooLong = true;
            continue;
        }
        if (n == 0)
            return false;
        // An empty pipe (EAGAIN, thanks to O_NONBLOCK) or an interrupted read leaves the stream
        // open for the next round; another error counts as its end.
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    }
}

} // namespace

ChildResult RunChild(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                     const ChildOptions& options) {
    const std::string name = program.string();
    Fd outRead, outWrite, errRead, errWrite;
    if (options.ReadOutput) {
        MakePipe(outRead, outWrite, name);
        MakePipe(errRead, errWrite, name);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Declared after both init calls, so the two objects are destroyed on the throw of a failed
    // spawn as well as on a return.
    struct Cleanup {
        posix_spawn_file_actions_t& a;
        posix_spawnattr_t& b;
        ~Cleanup() {
            posix_spawn_file_actions_destroy(&a);
            posix_spawnattr_destroy(&b);
        }
    } cleanup{actions, attributes};
    // A child that reads its standard input meets the end of it at once instead of waiting on this
    // program's terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (options.ReadOutput) {
        // The copies at 1 and 2 do not carry FD_CLOEXEC, so they survive the exec while the
        // original pipe ends close there.
        posix_spawn_file_actions_adddup2(&actions, outWrite.Get(), 1);
        posix_spawn_file_actions_adddup2(&actions, errWrite.Get(), 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    // Its own process group, so that the browser and every process it starts end together.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);

    // argv needs writable char pointers, so the texts are copied here. The vector must not grow
    // once argv points into it: a reallocation would leave those pointers dangling.
    std::vector<std::string> texts;
    texts.push_back(name);
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns the error number itself instead of setting errno, and takes the name as
    // a path without searching PATH.
    if (const int failure = posix_spawn(&pid, name.c_str(), &actions, &attributes, argv.data(), environ))
        throw Error("Cannot start " + name + ": " + std::strerror(failure));
    // The parent's copies of the write ends must go, or read would never report the end of the
    // stream.
    outWrite.Close();
    errWrite.Close();

    ChildResult result;
    const auto start = std::chrono::steady_clock::now();
    bool exited = false, outOpen = options.ReadOutput, errOpen = options.ReadOutput, tooLong = false;
    int status = 0;
    std::chrono::steady_clock::time_point exitedAt;
    const auto endGroup = [&] { ::kill(-pid, SIGKILL); };
    for (;;) {
        if (!exited) {
            // WNOHANG keeps the loop turning. Once the child is reaped, status holds its result
            // until the end and waitpid is not called for it again.
            const pid_t done = ::waitpid(pid, &status, WNOHANG);
            if (done == pid) {
                exited = true;
                exitedAt = std::chrono::steady_clock::now();
                endGroup(); // what it left behind holds no pipe open for long
            }
        }
        // After the exit the loop goes on only to collect output still in the pipes, until both
        // have ended or kDrainLimit has passed.
        if (exited && (!(outOpen || errOpen) || std::chrono::steady_clock::now() - exitedAt > kDrainLimit))
            break;
        if (!exited) {
            const auto now = std::chrono::steady_clock::now();
            // The first reason that holds wins: too much output, then the time limit, then
            // KeepWaiting, which is not called in a round where an earlier one applies.
            std::optional<ChildResult::End> ending;
            if (tooLong)
                ending = ChildResult::End::TooLong;
            else if (options.ReadOutput && now - start > options.TimeLimit)
                ending = ChildResult::End::TimedOut;
            else if (options.KeepWaiting && !options.KeepWaiting())
                ending = ChildResult::End::Stopped;
            if (ending) {
                // The kill comes first, so the blocking waitpid that follows is short; it reaps
                // the child and leaves no zombie. Output read so far stays in the result.
                endGroup();
                ::waitpid(pid, &status, 0);
                result.Ending = *ending;
                result.ExitCode = ExitCodeOf(status);
                return result;
            }
        }
        pollfd fds[2];
        nfds_t count = 0;
        if (outOpen)
            fds[count++] = {outRead.Get(), POLLIN, 0};
        if (errOpen)
            fds[count++] = {errRead.Get(), POLLIN, 0};
        // Reached only while the child runs, with both pipes ended or never made. usleep counts
        // microseconds: 50 ms becomes 50000.
        if (count == 0) {
            ::usleep(static_cast<useconds_t>(options.WaitInterval.count() * 1000));
            continue;
        }
        ::poll(fds, count, static_cast<int>(options.WaitInterval.count()));
        // Both pipes are tried whatever poll reported, as a read of an empty one returns at once.
        if (outOpen)
            outOpen = ReadSome(outRead.Get(), result.Out, kMaxChildOutBytes, tooLong);
        if (errOpen) {
            bool errTooLong = false; // standard error is only cut, never a reason to end
            errOpen = ReadSome(errRead.Get(), result.Err, kMaxChildErrBytes, errTooLong);
        }
    }
    // The child may exit by itself before the loop acts on tooLong; the cut output is reported all
    // the same.
    result.Ending = tooLong ? ChildResult::End::TooLong : ChildResult::End::Exited;
    result.ExitCode = ExitCodeOf(status);
    return result;
}

std::string PathArgument(const std::filesystem::path& path) {
    return path.native();
}

bool RunsAsAdministrator() {
    return ::geteuid() == 0;
}

std::vector<std::filesystem::path> InstalledBrowsers() {
    static constexpr const char* kNames[] = {"chromium", "chromium-browser", "google-chrome", "google-chrome-stable",
                                             "microsoft-edge"};
    std::vector<std::filesystem::path> found;
    const char* path = std::getenv("PATH");
    const std::string_view dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    for (const char* name : kNames) {
        // "/a:/b" has 5 characters: the first round takes "/a" and sets at to 3, the second finds
        // no colon, takes "/b" up to 5 and sets at to 6, which ends the loop.
        for (std::size_t at = 0; at <= dirs.size();) {
            const std::size_t colon = std::min(dirs.find(':', at), dirs.size());
            const std::string_view dir = dirs.substr(at, colon - at);
            at = colon + 1;
            if (dir.empty())
                continue;
            const std::filesystem::path candidate = std::filesystem::path(std::string(dir)) / name;
            if (::access(candidate.c_str(), X_OK) == 0) {
                found.push_back(candidate);
                // The first folder that has the name wins, so a name is listed once at most and
                // the result follows the order of kNames.
                break;
            }
        }
    }
    return found;
}

} // namespace tw
