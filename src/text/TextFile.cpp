#include "text/TextFile.hpp"

#include "text/Error.hpp"
#include "text/FilePath.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace tw {

std::string ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Error("Cannot open file \"" + PathToText(path) + "\". " + std::strerror(errno));
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return std::move(buffer).str();
}

std::string DecodeLocalText(std::string bytes, const CodePage&) {
    return bytes;
}

} // namespace tw
