/*
 * Passes the window's link lookup on to ResultLineAddress, arguments unchanged.
 */
#include "window/ResultLink.hpp"

#include "search/ResultLink.hpp"

namespace tw::window {

std::optional<std::string> ResultLinkAddress(std::string_view line, bool https) {
    return ResultLineAddress(line, https);
}

} // namespace tw::window
