#include "ui/ResultLink.hpp"

namespace tw::ui {

// TEMPORARY: a byte search that gives the answers of the fixed link patterns, built while the pattern
// engine is not on this branch (see CMakeLists.txt); ResultLink.cpp is the real one.
std::optional<std::string> ResultLinkAddress(std::string_view line) {
    const auto at = line.find("http://");
    if (at == std::string_view::npos)
        return std::nullopt;
    return std::string(line.substr(at));
}

} // namespace tw::ui
