#pragma once
// The web address a result line leads to: the line's text from its first "http://" (small letters)
// to its end, blanks and later text included; nullopt for a line without "http://".
// Tested by WindowLogicTest.cpp (the link table).
#include <optional>
#include <string>
#include <string_view>

namespace tw::window {

std::optional<std::string> ResultLinkAddress(std::string_view line);

} // namespace tw::window
