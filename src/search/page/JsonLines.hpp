#pragma once
// A JSON page made into lines, one block of lines per listing (the profile's 'json' switch). This
// file's external interface is just JsonPageLines and its limits.
#include "search/page/PageFacts.hpp"
#include "text/CodePage.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace tw {

// Deepest nesting of arrays and objects a JSON page may have.
inline constexpr std::size_t kMaxJsonDepth = 512;
// The lines made of a JSON page may be at most this many times its size (plus kJsonLinesSlack):
// each leaf repeats the keys that lead to it, so a page of long keys nested deep could otherwise
// grow into lines without bound.
inline constexpr std::size_t kMaxJsonGrowth = 4;
inline constexpr std::size_t kJsonLinesSlack = 1u << 20;

// The lines of a JSON page (in the code page): each element of the array at 'path' (dotted object
// keys; empty: the top value) becomes the lines "{", one "key=value" per leaf (keys of nested
// objects joined with ".", array items as "key[0]"), "}". Strings are unescaped into the code page
// with control characters as spaces; numbers, true, false and null are written as in the page.
// With 'start' the JSON begins right after the first occurrence of that text and ends where its
// value ends. Throws Error for JSON that is not well-formed, naming the byte offset in 'page'.
// 'facts.NoListings' tells why there is no element: no 'start' text, or no array at 'path'.
std::string JsonPageLines(std::string_view page, std::string_view path, std::string_view start,
                          const CodePage& codePage, PageFacts& facts);

} // namespace tw
