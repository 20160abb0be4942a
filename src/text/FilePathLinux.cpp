/*
 * Passes file name bytes through unconverted in both directions, and finds the program's folder
 * through /proc.
 */
#include "text/FilePath.hpp"

namespace tw {

std::filesystem::path PathFromText(std::string_view text) {
    return std::filesystem::path(std::string(text));
}

std::string PathToText(const std::filesystem::path& path) {
    return path.string();
}

std::filesystem::path ProgramFolder() {
    std::error_code ec;
    // With 'ec' a failed read does not throw; a link to /opt/tw/app yields /opt/tw.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : self.parent_path();
}

} // namespace tw
