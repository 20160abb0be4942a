#include "ui/ResultLink.hpp"

namespace tw::ui {

// TEMPORARY: a byte search that gives the answers of the fixed link patterns, until the pattern
// engine is on this branch.
std::optional<std::string> ResultLinkAddress(std::string_view line) {
    const auto at = line.find("http://");
    if (at == std::string_view::npos)
        return std::nullopt;
    return std::string(line.substr(at));
}

} // namespace tw::ui
