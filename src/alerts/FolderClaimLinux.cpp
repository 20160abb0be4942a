// The claim on a folder on Linux: a lock (flock) on a file in the user's runtime folder, held by
// the open descriptor; the system lets it go when the process ends, however it ends.
#include "window/OneWatcher.hpp"

#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tw::window {

std::filesystem::path::string_type ComparablePath(std::filesystem::path::string_type path) {
    return path;
}

std::filesystem::path WatcherPath(const std::string& key, const std::string& suffix) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/')
        return std::filesystem::path(runtime) / ("ticketwatch-" + key + "." + suffix);
    std::error_code ec;
    std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    if (ec)
        temp = "/tmp";
    return temp / ("ticketwatch-" + std::to_string(::getuid()) + "-" + key + "." + suffix);
}

FolderClaim::FolderClaim(const std::string& key) {
    fd_ = ::open(WatcherPath(key, "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0)
        return; // no claim to be had: this start runs
    held_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
}

FolderClaim::~FolderClaim() {
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace tw::window
