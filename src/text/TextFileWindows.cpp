// Reading the program's files on Windows: wide-character names, so a folder such as D:\车票\ works
// whatever the ANSI code page; a directory is refused before any read.
#include "text/TextFile.hpp"

#include "text/Error.hpp"
#include "text/FilePath.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

namespace tw {

namespace {

[[noreturn]] void ThrowCannotOpen(const std::filesystem::path& path, int error) {
    throw Error("Cannot open file \"" + PathToText(path) + "\". " + std::strerror(error));
}

struct CloseFile {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

void ReadFileBytes(const std::filesystem::path& path, std::string& bytes, std::size_t maxBytes) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        ThrowCannotOpen(path, EISDIR);
    const std::unique_ptr<std::FILE, CloseFile> file(::_wfopen(path.c_str(), L"rb"));
    if (!file)
        ThrowCannotOpen(path, errno);
    bytes.clear();
    if (const auto size = std::filesystem::file_size(path, ec); !ec && size > 0)
        bytes.reserve(static_cast<std::size_t>(std::min<std::uintmax_t>(size, maxBytes)));
    char chunk[1 << 16];
    while (bytes.size() < maxBytes) {
        const std::size_t n = std::fread(chunk, 1, std::min(sizeof chunk, maxBytes - bytes.size()), file.get());
        if (n == 0) {
            if (std::ferror(file.get()))
                ThrowCannotOpen(path, errno);
            break;
        }
        bytes.append(chunk, n);
    }
}

} // namespace tw
