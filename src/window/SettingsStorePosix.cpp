// Reading the settings file with the POSIX calls; it is replaced by ReplaceFileBytes.
#include "window/SettingsStore.hpp"

#include "text/Error.hpp"
#include "text/TextFile.hpp"

#include <cerrno>
#include <cstring>

namespace tw::window {

namespace {

std::string FullPath(const std::filesystem::path& path) {
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(path, ec);
    return (ec ? path : absolute).string();
}

} // namespace

std::optional<std::string> ReadSettingsFile(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return std::nullopt;
    // A directory in its place cannot be read either.
    if (std::filesystem::is_directory(path, ec))
        throw Error("Cannot open file \"" + FullPath(path) + "\". " + std::strerror(EISDIR));
    return ReadFileBytes(FullPath(path));
}

} // namespace tw::window
