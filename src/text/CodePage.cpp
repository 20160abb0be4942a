#include "text/CodePage.hpp"

#include "text/Error.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tw {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

void AppendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
}

// Reads one UTF-8 sequence at 'i' by the well-formed byte sequences of the Unicode standard
// (table 3-7): no overlong forms, no surrogates, nothing past U+10FFFF. Returns the character, or
// kReplacement for an ill-formed sequence; 'length' is how many bytes were consumed: for an
// ill-formed sequence its maximal subpart (the longest start of a well-formed sequence), at least
// one byte, so that each maximal subpart becomes one U+FFFD.
char32_t ReadUtf8(std::string_view s, std::size_t i, std::size_t& length) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    length = 1;
    if (b0 < 0x80)
        return b0;
    std::size_t need;
    char32_t c;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        c = b0 & 0x0F;
        if (b0 == 0xE0)
            low = 0xA0; // overlong below U+0800
        else if (b0 == 0xED)
            high = 0x9F; // surrogates U+D800..U+DFFF
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        c = b0 & 0x07;
        if (b0 == 0xF0)
            low = 0x90; // overlong below U+10000
        else if (b0 == 0xF4)
            high = 0x8F; // past U+10FFFF
    } else {
        return kReplacement; // stray continuation byte, C0/C1 (always overlong) or F5..FF
    }
    for (std::size_t k = 1; k <= need; ++k) {
        if (i + k >= s.size())
            return kReplacement;
        const auto b = static_cast<unsigned char>(s[i + k]);
        if (k == 1 ? (b < low || b > high) : (b & 0xC0) != 0x80)
            return kReplacement;
        c = (c << 6) | (b & 0x3F);
        length = k + 1;
    }
    return c;
}

} // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t len;
        AppendUtf16(out, ReadUtf8(text, i, len));
        i += len;
    }
    return out;
}

namespace {

// True when the 16 bytes at 'p' are all ASCII.
inline bool Ascii16(const char* p) {
#ifdef __SSE2__
    return _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))) == 0;
#else
    std::uint64_t words[2];
    std::memcpy(words, p, 16);
    return ((words[0] | words[1]) & 0x8080808080808080ULL) == 0;
#endif
}

// True when the 64 bytes at 'p' are all ASCII.
inline bool Ascii64(const char* p) {
#ifdef __SSE2__
    const auto load = [p](int k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k)); };
    return _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(load(0), load(1)), _mm_or_si128(load(2), load(3)))) == 0;
#else
    return Ascii16(p) && Ascii16(p + 16) && Ascii16(p + 32) && Ascii16(p + 48);
#endif
}

// The position of the first byte from 'i' on that neither is ASCII nor starts a well-formed two- or
// three-byte sequence whose bytes need no range check beyond the continuation bytes' (C2..DF,
// E1..EC and EE..EF leads: most letters, all the common Chinese characters), or the end. ASCII
// runs go 64 or 16 bytes a step: pages are mostly ASCII, and their other characters mostly such
// sequences, which ReadUtf8 then need not read.
std::size_t SkipPlain(std::string_view text, std::size_t i) {
    const std::size_t size = text.size();
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const auto continues = [&](std::size_t k) { return k < size && (bytes[k] & 0xC0) == 0x80; };
    while (i < size) {
        const unsigned char b0 = bytes[i];
        if (b0 < 0x80) {
            ++i;
            while (i + 64 <= size && Ascii64(text.data() + i))
                i += 64;
            while (i + 16 <= size && Ascii16(text.data() + i))
                i += 16;
            while (i < size && bytes[i] < 0x80)
                ++i;
        } else if (b0 >= 0xE1 && b0 <= 0xEF && b0 != 0xED) {
            if (!continues(i + 1) || !continues(i + 2))
                return i;
            i += 3;
        } else if (b0 >= 0xC2 && b0 <= 0xDF) {
            if (!continues(i + 1))
                return i;
            i += 2;
        } else {
            return i;
        }
    }
    return i;
}

} // namespace

bool IsWellFormedUtf8(std::string_view text) {
    for (std::size_t i = SkipPlain(text, 0); i < text.size(); i = SkipPlain(text, i)) {
        std::size_t len;
        if (ReadUtf8(text, i, len) == kReplacement && text.compare(i, 3, "\xEF\xBF\xBD") != 0)
            return false;
        i += len;
    }
    return true;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    // Written through a pointer into room for the longest form (three bytes a unit), ASCII a unit
    // a step: the text of a page is mostly ASCII.
    std::string out(text.size() * 3, '\0');
    char* o = out.data();
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c < 0x80) {
            *o++ = static_cast<char>(c);
            continue;
        }
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        if (c < 0x800) {
            *o++ = static_cast<char>(0xC0 | (c >> 6));
        } else {
            if (c < 0x10000) {
                *o++ = static_cast<char>(0xE0 | (c >> 12));
            } else {
                *o++ = static_cast<char>(0xF0 | (c >> 18));
                *o++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            }
            *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        }
        *o++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

CodePage CodePage::Utf8() {
    return Named("UTF-8");
}
CodePage CodePage::Gbk() {
    return Named("GBK");
}

std::string DecodeUtf8Body(std::string body, const CodePage& codePage) {
    if (!codePage.IsUtf8()) {
        // In pieces that end before a byte that continues no sequence, so a piece boundary never
        // cuts a character and the whole page is never held as UTF-16.
        constexpr std::size_t kPieceBytes = 1 << 16;
        std::string out;
        out.reserve(body.size());
        std::string_view rest(body);
        while (!rest.empty()) {
            std::size_t n = std::min(kPieceBytes, rest.size());
            while (n < rest.size() && n > kPieceBytes - 4 && (static_cast<unsigned char>(rest[n]) & 0xC0) == 0x80)
                --n;
            out += codePage.FromUtf16(Utf8ToUtf16(rest.substr(0, n)));
            rest.remove_prefix(n);
        }
        return out;
    }
    // Under UTF-8 the decode-and-encode round trip keeps the bytes, ill-formed ones replaced.
    std::string out;
    std::size_t runStart = 0;
    for (std::size_t i = SkipPlain(body, 0); i < body.size(); i = SkipPlain(body, i)) {
        std::size_t len;
        const char32_t c = ReadUtf8(body, i, len);
        if (c == kReplacement && !(len == 3 && body.compare(i, 3, "\xEF\xBF\xBD") == 0)) {
            if (out.empty())
                out.reserve(body.size() + 16);
            out.append(body, runStart, i - runStart);
            out += "\xEF\xBF\xBD";
            runStart = i + len;
        }
        i += len;
    }
    if (runStart == 0)
        return body; // well-formed: no copy
    out.append(body, runStart, body.size() - runStart);
    return out;
}

void AppendUtf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace tw
