#include "search/record/FreeText.hpp"

namespace tw {

namespace {

char16_t Fold(char16_t c) {
    if (c >= u'\uFF01' && c <= u'\uFF5E') // full-width ASCII
        c = static_cast<char16_t>(c - 0xFEE0);
    if (c >= u'A' && c <= u'Z')
        return static_cast<char16_t>(c - u'A' + u'a');
    switch (c) {
    case u'\u3000': // ideographic space
    case u'\u00A0': // no-break space
        return u' ';
    case u'\u2010': // hyphen
    case u'\u2011': // non-breaking hyphen
    case u'\u2012': // figure dash
    case u'\u2013': // en dash
    case u'\u2014': // em dash
    case u'\u2015': // horizontal bar (the dash of some code pages)
    case u'\u2212': // minus sign
    case u'\u2500': // box-drawing line, written as a dash
    case u'\uFE58': // small em dash
    case u'\uFE63': // small hyphen-minus
        return u'-';
    case u'\uFFEB': // half-width rightwards arrow
        return u'\u2192';
    case u'\uFFE5': // full-width yen sign
        return u'\u00A5';
    default:
        return c;
    }
}

} // namespace

std::u16string Folded(std::u16string_view text) {
    std::u16string folded(text);
    for (char16_t& c : folded)
        c = Fold(c);
    return folded;
}

std::u16string FoldedText(std::string_view bytes, const CodePage& codePage) {
    std::u16string text = codePage.ToUtf16(bytes);
    for (char16_t& c : text)
        c = Fold(c);
    return text;
}

std::u16string_view TrimFolded(std::u16string_view text) {
    while (!text.empty() && IsFoldedBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsFoldedBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool IsFoldedBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

bool IsAsciiDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

bool IsChineseCharacter(char16_t c) {
    return (c >= u'\u4E00' && c <= u'\u9FFF') || (c >= u'\u3400' && c <= u'\u4DBF') ||
           (c >= u'\uF900' && c <= u'\uFAFF');
}

} // namespace tw
