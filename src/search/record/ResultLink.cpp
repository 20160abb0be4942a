#include "search/record/ResultLink.hpp"

#include "pattern/Pattern.hpp"

namespace tw {

std::optional<std::string> ResultLineAddress(std::string_view line, bool https) {
    // Leftmost first, and "." takes every character with "*" greedy: the match runs from the
    // first address start to the end of the line.
    pattern::Matcher matcher;
    matcher.SetExpression(https ? "https?://(.*)" : "http://(.*)");
    if (!matcher.Exec(line))
        return std::nullopt;
    return std::string(matcher.Match(0));
}

} // namespace tw
