#pragma once
// A JSON page made into lines, one block of lines per listing (the profile's 'json' switch). This
// file's external interface is just MakeJsonLines, JsonPageLines and their limits.
#include "search/page/PageFacts.hpp"
#include "text/CodePage.hpp"

#include <cstddef>
#include <functional>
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

// 'page' (in the code page) becomes its lines, written over it: each element of the array at 'path' (dotted object
// keys; empty: the top value) becomes the lines "{", one "key=value" per leaf (keys of nested
// objects joined with ".", array items as "key[0]"), "}"; a scalar element is the one line of its
// value. Strings are unescaped into the code page with control characters as spaces (CR LF as one)
// and a lone surrogate escape as U+FFFD; numbers, true, false and null are written as in the page.
// Every value line of an object or array element holds '=', so only a scalar element's line can be
// "{" or "}". With 'start' the JSON begins right after the first occurrence of that text and ends
// where its value ends. 'page' is decoded text of the code page (under UTF-8 well-formed: other
// bytes inside strings are copied as they stand). Throws Error for JSON that is not well-formed
// (RFC 8259) or nested deeper than kMaxJsonDepth, naming the byte offset in 'page' where the text
// stops being the start of a JSON value, and for lines past the growth limit.
// 'facts.NoListings' tells why there is no element: no 'start' text, or no array at 'path'.
// On an error 'page' holds neither the page nor its lines.
// 'pageOffset', when given, counts a start of the decoded text back into the bytes of the page as
// it came (its character set, a byte-order mark dropped), for the offset an error names; without
// it the offset counts the text read.
using PageOffsetOf = std::function<std::size_t(std::string_view decodedPrefix)>;
void MakeJsonLines(std::string& page, std::string_view path, std::string_view start, const CodePage& codePage,
                   PageFacts& facts, const PageOffsetOf& pageOffset = {});
// The same into a text of its own.
std::string JsonPageLines(std::string_view page, std::string_view path, std::string_view start,
                          const CodePage& codePage, PageFacts& facts);

} // namespace tw
