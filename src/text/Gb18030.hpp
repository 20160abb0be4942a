#pragma once
// GB18030's four-byte characters: bytes 81-FE, 30-39, 81-FE, 30-39, counted in that order from
// 81 30 81 30. The Basic Multilingual Plane's characters that the two-byte (GBK) area lacks
// take the first 39420 of them in code point order (one swapped, as the 2005 edition has it); the
// other planes start at 90 30 81 30.
// The Windows build reads GB18030 with these and the system's GBK table, so a text reads the same
// on every Windows version. Tested by Gb18030Test.cpp (on Linux against iconv).
#include <array>
#include <optional>

namespace tw::gb18030 {

// The character of a four-byte form, or nothing when the bytes are no four-byte form or name no
// character.
std::optional<char32_t> FourByteCharacter(unsigned char b1, unsigned char b2, unsigned char b3, unsigned char b4);

// The four-byte form of 'c', or nothing when GB18030 writes it in one or two bytes (or it is a
// surrogate or past U+10FFFF).
std::optional<std::array<unsigned char, 4>> FourByteForm(char32_t c);

} // namespace tw::gb18030
