#pragma once
// The telephone column as the repeat, keyword and blank tests read it with [options] phonedigits:
// its digits alone, so that "+86 138-0013-8000", "13800138000" and "１３８００１３８０００" are one
// number. A number with masked digits is kept as the site wrote it, and is never a repeat of
// another listing's: sellers on one site share the same mask. Tested by PhoneDigitsTest.cpp.
#include "text/CodePage.hpp"

#include <string>
#include <string_view>

namespace tw {

// A leading "86" or "0086" is a country code only when at least this many digits follow it: a local
// number that begins with 86 keeps its digits.
inline constexpr std::size_t kDigitsAfterCountryCode = 9;

struct PhoneKey {
    std::string Text;    // what the tests read: the digits, or the column as written when masked
    bool Masked = false; // the column holds a masked digit: '*', '＊', '×', 'x' or 'X'
};

// The telephone column 'phone' (in 'codePage') read for the tests: ASCII and full-width digits as
// ASCII digits, every other character dropped, then a leading "0086" or "86" (a "+86" written)
// dropped when at least kDigitsAfterCountryCode digits follow. With a masked digit, the column as
// written.
PhoneKey PhoneDigits(std::string_view phone, const CodePage& codePage);

} // namespace tw
