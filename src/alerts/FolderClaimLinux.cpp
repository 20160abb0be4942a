// The claim on Linux: a lock (flock, beyond POSIX) on a file in a folder only the user can write,
// held by the open descriptor; the system lets it go when the process ends, however it ends. The
// holder writes who it is into the file, and removes the file when it lets the claim go.
#include "alerts/FolderClaim.hpp"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tw {

namespace {

// The folder of the claims under the user's cache folder, when there is no runtime folder.
constexpr const char* kCacheClaimFolderName = "ticketwatch-run";
constexpr std::string_view kWindowText = "window\n";
constexpr std::string_view kWatchText = "watch\n";
// Tries at a lock file that its holder removes between this start's open and its lock.
constexpr int kLockAttempts = 3;

// 'folder' is a folder of this user, not a link, that no one else can write.
bool IsPrivateFolder(const std::filesystem::path& folder) {
    struct stat info {};
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::filesystem::path AbsoluteVariable(const EnvironmentLookup& environment, const char* name) {
    const char* value = environment(name);
    return value && *value == '/' ? std::filesystem::path(value) : std::filesystem::path();
}

// The descriptor 'fd' is still the file at 'path' (its holder did not remove it meanwhile).
bool SameFile(int fd, const std::filesystem::path& path) {
    struct stat open {
    }, named{};
    return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

} // namespace

struct FolderClaim::State {
    std::filesystem::path path;
    int fd = -1;
};

std::filesystem::path::string_type ComparablePath(std::filesystem::path::string_type path) {
    return path;
}

std::filesystem::path LoginRuntimeFolder() {
    return std::filesystem::path("/run/user") / std::to_string(::geteuid());
}

std::optional<std::filesystem::path> ClaimFolder(const EnvironmentLookup& environment,
                                                 const std::filesystem::path& loginRuntime) {
    for (const auto& runtime : {AbsoluteVariable(environment, "XDG_RUNTIME_DIR"), loginRuntime})
        if (!runtime.empty() && IsPrivateFolder(runtime))
            return runtime;
    std::filesystem::path cache = AbsoluteVariable(environment, "XDG_CACHE_HOME");
    if (cache.empty()) {
        const auto home = AbsoluteVariable(environment, "HOME");
        if (home.empty())
            return std::nullopt;
        cache = home / ".cache";
    }
    std::error_code ec;
    std::filesystem::create_directories(cache, ec);
    const std::filesystem::path folder = cache / kCacheClaimFolderName;
    ::mkdir(folder.c_str(), 0700); // an existing folder is checked as a new one is
    if (!IsPrivateFolder(folder))
        return std::nullopt;
    return folder;
}

std::filesystem::path ClaimPath(const std::string& key, const std::string& suffix) {
    const auto folder = ClaimFolder([](const char* name) { return std::getenv(name); }, LoginRuntimeFolder());
    return folder ? *folder / ("ticketwatch-" + key + "." + suffix) : std::filesystem::path();
}

FolderClaim::FolderClaim(const std::string& key, Claimant self) : state_(std::make_unique<State>()) {
    state_->path = ClaimPath(key, "lock");
    if (state_->path.empty())
        return; // no claim to be had: this start runs
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        state_->fd = ::open(state_->path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (state_->fd < 0)
            return;
        held_ = ::flock(state_->fd, LOCK_EX | LOCK_NB) == 0;
        if (!held_ || SameFile(state_->fd, state_->path))
            break;
        // The lock of a file its holder removed on its way out: the next start's file counts.
        ::close(state_->fd);
        state_->fd = -1;
        held_ = true;
    }
    if (held_ && state_->fd >= 0) {
        const std::string_view text = self == Claimant::Window ? kWindowText : kWatchText;
        // A holder that could not say who it is stays unknown to a later start, which asks it as a window.
        const bool said = ::ftruncate(state_->fd, 0) == 0 &&
                          ::pwrite(state_->fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
        static_cast<void>(said);
    }
}

FolderClaim::~FolderClaim() {
    if (state_->fd < 0)
        return;
    if (held_)
        ::unlink(state_->path.c_str()); // before the lock goes, so a later start makes a new file
    ::close(state_->fd);
}

std::optional<Claimant> FolderClaim::Holder() const {
    if (held_ || state_->fd < 0)
        return std::nullopt;
    char text[16];
    const ssize_t n = ::pread(state_->fd, text, sizeof text, 0);
    const std::string_view said(text, n > 0 ? static_cast<std::size_t>(n) : 0);
    if (said == kWindowText)
        return Claimant::Window;
    if (said == kWatchText)
        return Claimant::Watch;
    return std::nullopt;
}

} // namespace tw
