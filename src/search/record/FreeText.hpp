#pragma once
// Titles and dates as people write them, read as UTF-16 with the look-alike characters folded into
// one form: full-width ASCII (U+FF01..U+FF5E) as ASCII, the ideographic and no-break spaces as a
// blank, the dashes and the box-drawing line as "-", the half-width arrow as "→", ASCII capitals as
// small letters. Folding keeps the length: position i of the folded text is character i of the
// UTF-16 text. Used by FreeTitle.hpp and FreeDate.hpp; tested through their tests.
#include "text/CodePage.hpp"

#include <string>
#include <string_view>

namespace tw {

// 'bytes' in the code page, read as UTF-16 and folded; bytes the code page cannot read become U+FFFD.
std::u16string FoldedText(std::string_view bytes, const CodePage& codePage);
// 'text' folded (the same length).
std::u16string Folded(std::u16string_view text);
// 'text' without its leading and trailing blanks.
std::u16string_view TrimFolded(std::u16string_view text);

bool IsFoldedBlank(char16_t c);      // a blank or tab of a folded text
bool IsAsciiDigit(char16_t c);       // '0'..'9' (full-width digits fold into them)
bool IsChineseCharacter(char16_t c); // a CJK ideograph of the Basic Multilingual Plane

} // namespace tw
