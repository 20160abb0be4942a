#include "text/TextFile.hpp"

#include "text/Error.hpp"
#include "text/FilePath.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tw {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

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

// True when iconv reads all of 'text' as 'charset' without an invalid or cut-off sequence.
bool IsValidIn(std::string_view text, const std::string& charset) {
    const iconv_t cd = iconv_open("UTF-16LE", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char buffer[4096];
    bool valid = true;
    while (inLeft > 0) {
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1) && errno != E2BIG) {
            valid = false;
            break;
        }
    }
    iconv_close(cd);
    return valid;
}

bool IsValidInCodePage(std::string_view text, const CodePage& codePage) {
    return codePage.IsUtf8() ? IsWellFormedUtf8(text) : IsValidIn(text, codePage.Name());
}

} // namespace

std::string ReadFileBytes(const std::filesystem::path& path, std::size_t maxBytes) {
    const FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0)
        ThrowCannotOpen(path, errno);
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0)
        ThrowCannotOpen(path, errno);
    if (S_ISDIR(info.st_mode))
        ThrowCannotOpen(path, EISDIR);
    std::string bytes;
    if (S_ISREG(info.st_mode) && info.st_size > 0)
        bytes.reserve(std::min<std::size_t>(static_cast<std::size_t>(info.st_size), maxBytes));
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
    return bytes;
}

std::string DecodeLocalText(std::string bytes, const CodePage& codePage) {
    if (std::string_view(bytes).starts_with(kUtf8Bom)) {
        bytes.erase(0, kUtf8Bom.size());
        return codePage.IsUtf8() ? bytes : codePage.FromUtf16(Utf8ToUtf16(bytes));
    }
    if (IsValidInCodePage(bytes, codePage) || !IsValidIn(bytes, "GB18030"))
        return bytes;
    return codePage.FromUtf16(CodePage::Named("GB18030").ToUtf16(bytes));
}

} // namespace tw
