#pragma once
// The site's own words in the body of an error answer, for the line after the status in the error
// report ("HTTP/1.0 403 Forbidden" / "请先访问首页"): an HTML body reduced to its text (tags,
// comments, scripts and styles dropped, the title only when nothing else is left, the common
// character references decoded), a JSON object's "msg", "message" or "error" text (the first of them
// in the object; an "error" object's own "msg" or "message"), or a plain text as it is. The body
// is read in the character set it declares (UTF-8 when none). Blanks run together into one space,
// control characters are dropped, and at most kMaxSiteWordsCharacters characters are kept, so the
// words are one line. Tested by SiteWordsTest.cpp.
#include "text/CodePage.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace tw::net {

// Bodies longer than this are no short text: they give no words (and are not kept to look for any).
inline constexpr std::size_t kMaxSiteWordsBodyBytes = 64u << 10;
inline constexpr std::size_t kMaxSiteWordsCharacters = 200;

// The words of 'body', whose "Content-Type" value is 'contentType' (may be empty), in 'codePage';
// empty when the body holds none (a JSON without those fields, an image, a body past the limit).
std::string SiteWords(std::string_view body, std::string_view contentType, const CodePage& codePage);

} // namespace tw::net
