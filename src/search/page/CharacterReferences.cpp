#include "search/page/CharacterReferences.hpp"

#include "search/page/HtmlEntities.hpp"
#include "text/Text.hpp"

#include <algorithm>
#include <cstdint>
#include <type_traits>

namespace tw {

namespace {

// Numbers 0x80 to 0x9F name the characters Windows-1252 has at those bytes, as HTML reads them.
constexpr char16_t kWindows1252High[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                           0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

// The character a numeric reference names.
char32_t NumberedCharacter(std::uint32_t n) {
    if (n >= 0x80 && n <= 0x9F)
        return kWindows1252High[n - 0x80];
    if (n == 0 || n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF))
        return 0xFFFD;
    return n;
}

bool IsAsciiAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A code unit as an ASCII byte; NUL for any other (no reference holds one).
template <typename Char> char Ascii(Char c) {
    const auto unit = static_cast<std::make_unsigned_t<Char>>(c);
    return unit < 0x80 ? static_cast<char>(unit) : '\0';
}

// What a reference stands for: one numbered character, or a named reference's characters.
struct Reference {
    std::size_t Length = 0; // in the text, "&" and ";" included; 0: no reference starts there
    char32_t Number = 0;
    std::string_view Named; // in UTF-8; empty for a numbered character
};

// The reference at 'text' (which starts with "&"), in the code page's bytes or in UTF-16.
template <typename Char> Reference ReadReference(std::basic_string_view<Char> text) {
    constexpr std::size_t kLongestName = 32;
    std::size_t i = 1;
    if (i < text.size() && text[i] == '#') {
        ++i;
        const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
        i += hex ? 1 : 0;
        const std::size_t digitsAt = i;
        std::uint32_t n = 0;
        for (; i < text.size(); ++i) {
            const char c = Ascii(text[i]);
            const int d = hex ? HexDigitValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
            if (d < 0)
                break;
            n = std::min<std::uint32_t>(n * (hex ? 16 : 10) + static_cast<std::uint32_t>(d), 0x110000);
        }
        if (i == digitsAt || i >= text.size() || text[i] != ';')
            return {};
        return {i + 1, NumberedCharacter(n), {}};
    }
    char name[kLongestName];
    while (i < text.size() && i <= kLongestName && IsAsciiAlnum(Ascii(text[i]))) {
        name[i - 1] = Ascii(text[i]);
        ++i;
    }
    if (i == 1 || i >= text.size() || text[i] != ';')
        return {};
    const std::string_view named = NamedReferenceUtf8(std::string_view(name, i - 1));
    if (named.empty())
        return {};
    return {i + 1, 0, named};
}

// Walks a text's references (as the decoder finds them) in order: whether a position lies within
// one, for positions that do not decrease. Keeps nothing but the reference last passed.
template <typename Char> class ReferenceCursor {
public:
    explicit ReferenceCursor(std::basic_string_view<Char> text) : text_(text), nextAmp_(text.find(Char('&'))) {}
    bool Inside(std::size_t at) {
        while (nextAmp_ < at) {
            const std::size_t length = ReadReference(text_.substr(nextAmp_)).Length;
            if (length > 0) {
                begin_ = nextAmp_;
                end_ = nextAmp_ + length;
            }
            nextAmp_ = text_.find(Char('&'), nextAmp_ + std::max<std::size_t>(length, 1));
        }
        return begin_ < at && at < end_;
    }

private:
    std::basic_string_view<Char> text_;
    std::size_t nextAmp_; // npos once past the last "&"
    std::size_t begin_ = 0, end_ = 0;
};

template <typename Char> bool OccursOutside(std::basic_string_view<Char> text, std::basic_string_view<Char> key) {
    if (key.empty())
        return false;
    ReferenceCursor<Char> starts(text), ends(text);
    for (std::size_t at = text.find(key); at != std::basic_string_view<Char>::npos; at = text.find(key, at + 1))
        if (!starts.Inside(at) && !ends.Inside(at + key.size()))
            return true;
    return false;
}

// A control character (a line break among them) and the no-break space are written as spaces.
bool IsBlanked(char32_t c) {
    return c < 0x20 || c == 0x7F || c == 0xA0;
}

// The reference's characters, blanked, in UTF-8: a named one's bytes as the table holds them.
void AppendAsUtf8(const Reference& reference, std::string& out) {
    if (reference.Named.empty()) {
        AppendUtf8(IsBlanked(reference.Number) ? U' ' : reference.Number, out);
        return;
    }
    const std::string_view named = reference.Named;
    for (std::size_t i = 0; i < named.size(); ++i) {
        const auto b = static_cast<unsigned char>(named[i]);
        if (b == 0xC2 && i + 1 < named.size() && static_cast<unsigned char>(named[i + 1]) == 0xA0) {
            out += ' '; // U+00A0 (a lone byte A0 is the end of another character)
            ++i;
        } else {
            out += b < 0x20 || b == 0x7F ? ' ' : named[i];
        }
    }
}

// The same in another code page, through UTF-16.
void AppendInCodePage(const Reference& reference, const CodePage& codePage, std::u16string& chars, std::string& out) {
    chars.clear();
    if (reference.Named.empty()) {
        const char32_t c = reference.Number;
        if (c < 0x10000) {
            chars += static_cast<char16_t>(c);
        } else {
            chars += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            chars += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    } else {
        chars = Utf8ToUtf16(reference.Named);
    }
    for (char16_t& c : chars)
        if (IsBlanked(c))
            c = u' ';
    out += codePage.FromUtf16(chars);
}

} // namespace

void AppendDecodedReferences(std::string_view text, const CodePage& codePage, std::string& out) {
    const bool utf8 = codePage.IsUtf8();
    std::u16string chars;
    std::size_t copied = 0;
    for (std::size_t amp = text.find('&'); amp != std::string_view::npos; amp = text.find('&', amp + 1)) {
        const Reference reference = ReadReference(text.substr(amp));
        if (reference.Length == 0)
            continue;
        out.append(text.substr(copied, amp - copied));
        if (utf8)
            AppendAsUtf8(reference, out);
        else
            AppendInCodePage(reference, codePage, chars, out);
        copied = amp + reference.Length;
        amp = copied - 1;
    }
    out.append(text.substr(copied));
}

bool OccursOutsideReferences(std::string_view text, std::string_view key) {
    return OccursOutside(text, key);
}

bool OccursOutsideReferences(std::u16string_view text, std::u16string_view key) {
    return OccursOutside(text, key);
}

std::string DecodeCharacterReferences(std::string_view text, const CodePage& codePage) {
    std::string out;
    out.reserve(text.size());
    AppendDecodedReferences(text, codePage, out);
    return out;
}

} // namespace tw
