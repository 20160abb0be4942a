#include "text/TextFile.hpp"

#include "text/Error.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace tw {

std::string ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Error("Cannot open file \"" + path.string() + "\". " + std::strerror(errno));
    // Read at the file's size in one piece (a page file may be tens of megabytes), then whatever
    // the file grew by meanwhile.
    std::string data;
    std::error_code ec;
    if (const auto size = std::filesystem::file_size(path, ec); !ec && size > 0) {
        data.resize(static_cast<std::size_t>(size));
        in.read(data.data(), static_cast<std::streamsize>(size));
        data.resize(static_cast<std::size_t>(in.gcount()));
    }
    char chunk[1 << 16];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0)
        data.append(chunk, static_cast<std::size_t>(in.gcount()));
    return data;
}

std::string DecodeLocalText(std::string bytes, const CodePage&) {
    return bytes;
}

} // namespace tw
