#include "window/ResultLink.hpp"

#include "pattern/Pattern.hpp"

namespace tw::window {

std::optional<std::string> ResultLinkAddress(std::string_view line) {
    if (!pattern::Test("http://", line))
        return std::nullopt;
    // "." takes every character and "*" is greedy: group 1 runs to the end of the line.
    pattern::Matcher matcher;
    matcher.SetExpression("http://(.*)");
    matcher.Exec(line);
    return matcher.Substitute("http://$1");
}

} // namespace tw::window
