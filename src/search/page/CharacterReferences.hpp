#pragma once
// HTML character references decoded into the code page (the profile's 'entities' switch), and
// where a key counts in a text that holds them. The named references' table is HtmlEntities.
#include "text/CodePage.hpp"

#include <string>
#include <string_view>

namespace tw {

// 'text' (in the code page) with its HTML character references decoded into the code page: named
// ones ("&amp;", "&hellip;"), decimal ("&#19978;") and hexadecimal ("&#x4e0a;") ones, each with
// its closing ";". A no-break space becomes a space, a control character (a line break among them)
// a space, a number that is no character U+FFFD; characters the code page lacks become what
// CodePage::FromUtf16 makes of them. Any other "&" stays as it is.
std::string DecodeCharacterReferences(std::string_view text, const CodePage& codePage);
// The same, appended to 'out' (whose storage a caller may reuse from text to text). A decoded text
// holds no line break when 'text' holds none.
void AppendDecodedReferences(std::string_view text, const CodePage& codePage, std::string& out);

// Whether 'key' occurs in 'text' beginning and ending outside the character references that
// DecodeCharacterReferences would decode (it may hold whole ones, as the page writes them): "x" is
// not in "&#xA0;", "&amp;" is in "A &amp; B". 'text' and 'key' in UTF-8 bytes, or in UTF-16 for
// another code page; false for an empty key.
bool OccursOutsideReferences(std::string_view text, std::string_view key);
bool OccursOutsideReferences(std::u16string_view text, std::u16string_view key);

} // namespace tw
