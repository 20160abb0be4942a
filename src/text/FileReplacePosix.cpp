// Replacing a file with the POSIX calls: mkstemp names the temporary file, fsync flushes it, and
// rename puts it in place; the old file's permission bits are kept.
#include "text/FileReplace.hpp"

#include "text/Error.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tw {

namespace {

std::string FullPath(const std::filesystem::path& path) {
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(path, ec);
    return (ec ? path : absolute).string();
}

[[noreturn]] void ThrowCannotCreate(const std::filesystem::path& path, int error) {
    throw Error("Cannot create file \"" + FullPath(path) + "\". " + std::strerror(error));
}

// Closes a descriptor and removes the temporary file unless Keep() was called.
class TempFile {
public:
    TempFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~TempFile() {
        if (fd_ >= 0)
            ::close(fd_);
        if (!kept_)
            ::unlink(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    int Fd() const { return fd_; }
    const std::string& Path() const { return path_; }
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }
    void Keep() { kept_ = true; }

private:
    int fd_;
    std::string path_;
    bool kept_ = false;
};

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

void ReplaceFileBytes(const std::filesystem::path& shownPath, std::string_view bytes) {
    // Errors name the file as the user knows it; the bytes go where a link leads.
    const std::filesystem::path path = LinkTarget(shownPath);
    // A file marked read-only stays as it is, even for a user whom the system would let replace it.
    mode_t mode = 0666;
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0) {
        if (S_ISDIR(old.st_mode))
            ThrowCannotCreate(shownPath, EISDIR);
        if ((old.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0)
            ThrowCannotCreate(shownPath, EACCES);
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }

    std::string tempPath = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(tempPath.data());
    if (fd < 0)
        ThrowCannotCreate(shownPath, errno);
    TempFile temp(fd, tempPath);
    ::fchmod(temp.Fd(), mode);
    if (!WriteAll(temp.Fd(), bytes) || ::fsync(temp.Fd()) != 0 || !temp.Close())
        throw Error("Stream write error");
    if (::rename(temp.Path().c_str(), path.c_str()) != 0)
        ThrowCannotCreate(shownPath, errno);
    temp.Keep();
}

} // namespace tw
