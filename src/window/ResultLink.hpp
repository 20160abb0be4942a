#pragma once
// The web address a result line leads to: the line's text from its first "http://" (small letters)
// to its end, blanks and later text included; with 'https' (the site profile's switch) from the
// first "http://" or "https://". nullopt for a line without one. Tested by WindowLogicTest.cpp (the
// link table) and ResultLinkTest.cpp.
#include <optional>
#include <string>
#include <string_view>

namespace tw::window {

std::optional<std::string> ResultLinkAddress(std::string_view line, bool https = false);

} // namespace tw::window
