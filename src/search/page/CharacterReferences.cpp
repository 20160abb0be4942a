#include "search/page/CharacterReferences.hpp"

#include "search/page/HtmlEntities.hpp"
#include "text/Text.hpp"

#include <algorithm>
#include <cstdint>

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

// The characters of the reference at 'text' (which starts with "&") into 'chars'; its length in
// 'text', or 0 when no reference starts there.
std::size_t ReadReference(std::string_view text, std::u16string& chars) {
    constexpr std::size_t kLongestName = 32;
    std::size_t i = 1;
    if (i < text.size() && text[i] == '#') {
        ++i;
        const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
        i += hex ? 1 : 0;
        const std::size_t digitsAt = i;
        std::uint32_t n = 0;
        for (; i < text.size(); ++i) {
            const int d = hex ? HexDigitValue(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
            if (d < 0)
                break;
            n = std::min<std::uint32_t>(n * (hex ? 16 : 10) + static_cast<std::uint32_t>(d), 0x110000);
        }
        if (i == digitsAt || i >= text.size() || text[i] != ';')
            return 0;
        const char32_t c = NumberedCharacter(n);
        if (c < 0x10000) {
            chars += static_cast<char16_t>(c);
        } else {
            chars += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            chars += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
        return i + 1;
    }
    while (i < text.size() && i <= kLongestName && IsAsciiAlnum(text[i]))
        ++i;
    if (i == 1 || i >= text.size() || text[i] != ';')
        return 0;
    const std::string_view named = NamedReferenceUtf8(text.substr(1, i - 1));
    if (named.empty())
        return 0;
    chars = Utf8ToUtf16(named);
    return i + 1;
}

} // namespace

void AppendDecodedReferences(std::string_view text, const CodePage& codePage, std::string& out) {
    std::u16string chars;
    std::size_t copied = 0;
    for (std::size_t amp = text.find('&'); amp != std::string_view::npos; amp = text.find('&', amp + 1)) {
        chars.clear();
        const std::size_t length = ReadReference(text.substr(amp), chars);
        if (length == 0)
            continue;
        out.append(text.substr(copied, amp - copied));
        for (char16_t& c : chars)
            if (c < 0x20 || c == 0x7F || c == 0xA0)
                c = u' ';
        out += codePage.IsUtf8() ? Utf16ToUtf8(chars) : codePage.FromUtf16(chars);
        copied = amp + length;
        amp = copied - 1;
    }
    out.append(text.substr(copied));
}

std::string DecodeCharacterReferences(std::string_view text, const CodePage& codePage) {
    std::string out;
    out.reserve(text.size());
    AppendDecodedReferences(text, codePage, out);
    return out;
}

} // namespace tw
