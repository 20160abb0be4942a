#pragma once
// The web address a line of the result list leads to (a double-click opens it): the line's text
// from its first "http://" (small letters) to its end, blanks and later text included. With the
// site profile's https switch on, "https://" starts an address too, whichever of the two comes
// first. nullopt for a line without one. Tested by ResultLinkTest.cpp, and through the window by
// WindowLogicTest.cpp (the link table).
#include <optional>
#include <string>
#include <string_view>

namespace tw {

std::optional<std::string> ResultLineAddress(std::string_view line, bool https);

} // namespace tw
