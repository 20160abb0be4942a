// Reading the program's files with the POSIX calls: a directory is refused before any read, and a
// regular file is read straight into a buffer of its own size.
#include "text/TextFile.hpp"

#include "text/Error.hpp"
#include "text/FilePath.hpp"
#include "text/FirstTouch.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tw {

namespace {

[[noreturn]] void ThrowCannotOpen(const std::filesystem::path& path, int error) {
    throw Error("Cannot open file \"" + PathToText(path) + "\". " + std::strerror(error));
}

class FileHandle {
public:
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

} // namespace

void ReadFileBytes(const std::filesystem::path& path, std::string& bytes, std::size_t maxBytes) {
    const FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0)
        ThrowCannotOpen(path, errno);
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0)
        ThrowCannotOpen(path, errno);
    if (S_ISDIR(info.st_mode))
        ThrowCannotOpen(path, EISDIR);
    // A regular file is read straight into the buffer, sized to the file first. A kept buffer that
    // already holds that much is neither grown nor cleared: the read overwrites it.
    std::size_t got = 0;
    if (S_ISREG(info.st_mode) && info.st_size > 0) {
        const std::size_t expected = std::min<std::size_t>(static_cast<std::size_t>(info.st_size), maxBytes);
        if (bytes.capacity() < expected)
            bytes = TouchedBuffer(expected);
        bytes.resize(expected);
        while (got < expected) {
            const ssize_t n = ::read(file.Get(), bytes.data() + got, expected - got);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                ThrowCannotOpen(path, errno);
            }
            if (n == 0)
                break; // the file became shorter
            got += static_cast<std::size_t>(n);
        }
    }
    bytes.resize(got);
    // What is there beyond (a file that grew, a pipe, a file that tells no size) is read in pieces.
    char chunk[1 << 16];
    while (bytes.size() < maxBytes) {
        const ssize_t n = ::read(file.Get(), chunk, std::min(sizeof chunk, maxBytes - bytes.size()));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowCannotOpen(path, errno);
        }
        if (n == 0)
            break;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
}

} // namespace tw
