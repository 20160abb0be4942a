// The settings file on Windows: read with wide-character names, so a program folder such as
// D:\车票\ works whatever the code page; it is replaced by ReplaceFileBytes.
#include "window/SettingsStore.hpp"

#include "text/TextFile.hpp"

namespace tw::window {

namespace {

std::filesystem::path FullPath(const std::filesystem::path& path) {
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute;
}

} // namespace

std::optional<std::string> ReadSettingsFile(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return std::nullopt;
    return ReadFileBytes(FullPath(path));
}

} // namespace tw::window
