#pragma once
// One watcher per settings folder. The first start of the program for a folder claims it for as
// long as it runs; a later start for the same folder asks the first to bring its window to the
// front and ends, so that one folder never has two watchers (two tray icons, twice the requests to
// the site, two writers of config.dat and seen.dat). A start for another folder runs on its own.
//
// The claim is the system's and goes with the process however it ends: a lock on a file held open
// on Linux, a named mutex on Windows. Reaching the first watcher is the view's (a local socket, a
// window message). Tested by OneWatcherTest.cpp.
#include <filesystem>
#include <functional>
#include <string>

namespace tw::window {

// A name for the folder that is the same for every spelling of it: a hash of its absolute,
// normalized path (on Windows regardless of case), 16 hexadecimal digits.
std::string FolderKey(const std::filesystem::path& folder);

// The claim on the folder named 'key', held until the object is destroyed. Where the system cannot
// give a claim at all, the start counts as the first: a watcher too many is better than none.
class FolderClaim {
public:
    explicit FolderClaim(const std::string& key);
    ~FolderClaim();
    FolderClaim(const FolderClaim&) = delete;
    FolderClaim& operator=(const FolderClaim&) = delete;

    // This process holds the claim: it is the folder's first watcher.
    bool Held() const { return held_; }

private:
    bool held_ = true;
    void* handle_ = nullptr; // the mutex (Windows)
    int fd_ = -1;            // the lock file (Linux)
};

// Where the first watcher of the folder 'key' can be reached on Linux, and where its lock file
// lies: in the user's runtime folder (XDG_RUNTIME_DIR), else in the temporary folder under the
// user's id. 'suffix' is "lock" or "socket".
std::filesystem::path WatcherPath(const std::string& key, const std::string& suffix);

// The steps of a start, as the platform carries them out.
struct StartSteps {
    std::function<bool()> Claimed;     // true: this start is the folder's first
    std::function<bool()> SignalFirst; // asks the first watcher to come to the front; true when it answered
    std::function<void()> Pause;       // a short wait while the first watcher is still starting
};

// True when this start must end: another watcher holds the folder and has been asked to come to
// the front; it is asked up to 'attempts' times while it does not answer yet (it may still be
// starting). False: this start is the folder's watcher.
bool EndsForFirstWatcher(const StartSteps& steps, int attempts = 50);

} // namespace tw::window
