#pragma once
// Percent-encoding of bytes for web addresses and form bodies.
#include <string>
#include <string_view>

namespace tw {

// Every byte but the unreserved ones (letters, digits, "-._~") as %XX, with capital hex digits.
std::string PercentEncode(std::string_view text);

} // namespace tw
