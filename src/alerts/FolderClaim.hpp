#pragma once
// One watcher per seen.dat. The window and the command-line watcher each claim the state file they
// write for as long as they run, so that two of them never overwrite each other's announced hits
// (and bring back hits as new after a restart), nor send the site twice the requests. A later start
// finds the claim taken and learns who holds it: the window (which a later window brings to the
// front, see window/OneWatcher.hpp) or a command-line watcher.
//
// The claim is the system's and goes with the process however it ends: a lock on a file held open
// in a folder only the user can write on Linux, a named mutex of the session on Windows. Tested by
// FolderClaimTest.cpp.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tw {

// A name for the folder that is the same for every spelling of it: a hash of its absolute,
// normalized path (on Windows regardless of case), 16 hexadecimal digits. The key of the window's
// claim: the window writes the folder's seen.dat.
std::string FolderKey(const std::filesystem::path& folder);

// The key of the claim on the state file 'seenFile': the key of its folder when it is that folder's
// seen.dat (the file a window of the folder writes), else the key of the file's own path, so that
// watchers with state files of their own in one folder do not stand in each other's way.
std::string SeenFileKey(const std::filesystem::path& seenFile);

// Who claims a folder.
enum class Claimant { Window, Watch };

// The claim named 'key', held until the object is destroyed. Where the system cannot give a claim
// at all, the start counts as the first: a watcher too many is better than none.
class FolderClaim {
public:
    FolderClaim(const std::string& key, Claimant self);
    ~FolderClaim();
    FolderClaim(const FolderClaim&) = delete;
    FolderClaim& operator=(const FolderClaim&) = delete;

    // This process holds the claim: it is the first.
    bool Held() const { return held_; }
    // When another process holds the claim: who it is, asked afresh at each call; nothing when
    // it has not said so yet (it may still be starting) or this process holds the claim.
    std::optional<Claimant> Holder() const;

private:
    struct State; // the platform's handles
    std::unique_ptr<State> state_;
    bool held_ = true;
};

// Reads one environment variable: its value, or nullptr when it is not set.
using EnvironmentLookup = std::function<const char*(const char* name)>;

// Linux: the folder that holds the claims' lock files and the window's socket, a folder only the
// user can write: the runtime folder XDG_RUNTIME_DIR when it is an absolute path to a folder of the
// user's that no one else can write; else 'loginRuntime' when it is such a folder (the runtime
// folder the login manager makes, so that a watcher started without the variable, from cron or
// ssh, meets the desktop's window); else $XDG_CACHE_HOME/ticketwatch-run
// (~/.cache/ticketwatch-run), made with mode 0700 when missing and taken only when it is the
// user's, closed to others and not a link. Nothing when there is no such folder: no claim can be
// had. Windows: nothing (the claims are named objects of the session).
std::optional<std::filesystem::path> ClaimFolder(const EnvironmentLookup& environment,
                                                 const std::filesystem::path& loginRuntime);

// Linux: the runtime folder the login manager makes for the user, /run/user/<uid>. Windows: empty.
std::filesystem::path LoginRuntimeFolder();

// The file 'key' with 'suffix' ("lock" or "socket") in the process's ClaimFolder; empty when there
// is none.
std::filesystem::path ClaimPath(const std::string& key, const std::string& suffix);

} // namespace tw
