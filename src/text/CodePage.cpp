#include "text/CodePage.hpp"

#include "text/SideBySide.hpp"

#include "text/Error.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <tmmintrin.h>
#define TW_UTF8_BLOCKS 1
#endif

namespace tw {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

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

#ifdef TW_UTF8_BLOCKS
// Well-formed UTF-8 checked 16 bytes a step, whatever the mix of ASCII and other characters: each
// byte is classed by table look-ups of its own high nibble and of the byte before it (both
// nibbles), which flag every ill-formed pair of neighbours (a lead without its continuation, a
// continuation without its lead, overlong forms, surrogates, past U+10FFFF); the third and fourth
// bytes of longer sequences are checked by the lead two and three bytes back. Pages mixing short
// ASCII runs with Chinese characters are read this way about twice as fast as a character at a
// time. Needs SSSE3 (byte shuffles), which the caller checks once.
constexpr std::uint8_t kTooShort = 1 << 0;     // a lead not followed by a continuation
constexpr std::uint8_t kTooLong = 1 << 1;      // a continuation after ASCII
constexpr std::uint8_t kOverlong3 = 1 << 2;    // E0 80..9F
constexpr std::uint8_t kTooLarge = 1 << 3;     // F4 90..BF, F5..FF 90..BF
constexpr std::uint8_t kSurrogate = 1 << 4;    // ED A0..BF
constexpr std::uint8_t kOverlong2 = 1 << 5;    // C0, C1
constexpr std::uint8_t kTooLarge1000 = 1 << 6; // F5..FF 80..8F
constexpr std::uint8_t kOverlong4 = 1 << 6;    // F0 80..8F
constexpr std::uint8_t kTwoConts = 1 << 7;     // a continuation after a continuation
constexpr std::uint8_t kCarry = kTooShort | kTooLong | kTwoConts;

__attribute__((target("ssse3"))) inline __m128i HighNibbles(__m128i v) {
    return _mm_and_si128(_mm_srli_epi16(v, 4), _mm_set1_epi8(0x0F));
}

// The flags of the ill-formed pairs that end in each byte of 'input' ('prev1': the byte before each).
__attribute__((target("ssse3"))) inline __m128i PairErrors(__m128i input, __m128i prev1) {
    const auto table = [](std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4,
                          std::uint8_t b5, std::uint8_t b6, std::uint8_t b7, std::uint8_t b8, std::uint8_t b9,
                          std::uint8_t b10, std::uint8_t b11, std::uint8_t b12, std::uint8_t b13, std::uint8_t b14,
                          std::uint8_t b15) {
        return _mm_setr_epi8(static_cast<char>(b0), static_cast<char>(b1), static_cast<char>(b2), static_cast<char>(b3),
                             static_cast<char>(b4), static_cast<char>(b5), static_cast<char>(b6), static_cast<char>(b7),
                             static_cast<char>(b8), static_cast<char>(b9), static_cast<char>(b10),
                             static_cast<char>(b11), static_cast<char>(b12), static_cast<char>(b13),
                             static_cast<char>(b14), static_cast<char>(b15));
    };
    const __m128i byte1High =
        _mm_shuffle_epi8(table(kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
                               kTwoConts, kTwoConts, kTwoConts, kTwoConts, kTooShort | kOverlong2, kTooShort,
                               kTooShort | kOverlong3 | kSurrogate, kTooShort | kTooLarge | kTooLarge1000 | kOverlong4),
                         HighNibbles(prev1));
    constexpr std::uint8_t kLarge = kCarry | kTooLarge | kTooLarge1000;
    const __m128i byte1Low = _mm_shuffle_epi8(
        table(kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry, kCarry | kTooLarge,
              kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge | kSurrogate, kLarge, kLarge),
        _mm_and_si128(prev1, _mm_set1_epi8(0x0F)));
    constexpr std::uint8_t kCont = kTooLong | kOverlong2 | kTwoConts;
    const __m128i byte2High =
        _mm_shuffle_epi8(table(kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
                               kCont | kOverlong3 | kTooLarge1000 | kOverlong4, kCont | kOverlong3 | kTooLarge,
                               kCont | kSurrogate | kTooLarge, kCont | kSurrogate | kTooLarge, kTooShort, kTooShort,
                               kTooShort, kTooShort),
                         HighNibbles(input));
    return _mm_and_si128(_mm_and_si128(byte1High, byte1Low), byte2High);
}

// The position of the first block of 16 bytes from 'i' on (a character boundary) that is not
// well-formed UTF-8 taken with the blocks before it, moved back to the start of the character that
// ends the well-formed part; or of the last whole block's end, moved back so. [i, result) is
// well-formed and ends at a character boundary.
__attribute__((target("ssse3"))) std::size_t SkipWellFormedBlocks(std::string_view text, std::size_t i) {
    const std::size_t start = i;
    const char* p = text.data();
    const auto* bytes = reinterpret_cast<const unsigned char*>(p);
    // A lead in the last three bytes of a block whose sequence goes on into the next block.
    const __m128i incompleteAbove =
        _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, static_cast<char>(0xF0 - 1),
                      static_cast<char>(0xE0 - 1), static_cast<char>(0xC0 - 1));
    const __m128i zero = _mm_setzero_si128();
    __m128i previous = zero;   // the block before: ASCII before the first
    __m128i incomplete = zero; // non-zero where the block before ends inside a sequence
    for (; i + 16 <= text.size(); i += 16) {
        const __m128i input = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        if (_mm_movemask_epi8(input) != 0) {
            const __m128i prev1 = _mm_alignr_epi8(input, previous, 15);
            const __m128i prev2 = _mm_alignr_epi8(input, previous, 14);
            const __m128i prev3 = _mm_alignr_epi8(input, previous, 13);
            // The third and fourth bytes of longer sequences must be continuations (the 0x80 flag).
            const __m128i must23 = _mm_or_si128(_mm_subs_epu8(prev2, _mm_set1_epi8(static_cast<char>(0xE0 - 0x80))),
                                                _mm_subs_epu8(prev3, _mm_set1_epi8(static_cast<char>(0xF0 - 0x80))));
            const __m128i error =
                _mm_xor_si128(_mm_and_si128(must23, _mm_set1_epi8(static_cast<char>(0x80))), PairErrors(input, prev1));
            // A sequence cut by the block before fails here as a lead without its continuation; an
            // ASCII block after it fails by 'incomplete' below.
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(error, zero)) != 0xFFFF)
                break;
            incomplete = _mm_subs_epu8(input, incompleteAbove);
        } else {
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(incomplete, zero)) != 0xFFFF)
                break;
            incomplete = zero;
        }
        previous = input;
    }
    // Back to the start of the last character before 'i', which may be cut or ill-formed.
    std::size_t end = i;
    for (int k = 0; k < 3 && end > start && (bytes[end - 1] & 0xC0) == 0x80; ++k)
        --end;
    if (end > start && bytes[end - 1] >= 0xC0)
        --end;
    return end;
}

bool HasSsse3() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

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
#ifdef TW_UTF8_BLOCKS
            if (HasSsse3())
                i = SkipWellFormedBlocks(text, i);
#endif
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
    return ReplaceIllFormedUtf8(std::move(body), body.size() >= kSideBySideUtf8Bytes ? SideBySideThreads() : 1);
}

namespace {

// Under UTF-8 the decode-and-encode round trip keeps the bytes, ill-formed ones replaced: 'text'
// so into 'out', or false (nothing written) when it is well-formed.
bool ReplaceIllFormed(std::string_view text, std::string& out) {
    std::size_t runStart = 0;
    bool changed = false;
    for (std::size_t i = SkipPlain(text, 0); i < text.size(); i = SkipPlain(text, i)) {
        std::size_t len;
        const char32_t c = ReadUtf8(text, i, len);
        if (c == kReplacement && !(len == 3 && text.compare(i, 3, "\xEF\xBF\xBD") == 0)) {
            if (!changed)
                out.reserve(text.size() + 16);
            changed = true;
            out.append(text, runStart, i - runStart);
            out += "\xEF\xBF\xBD";
            runStart = i + len;
        }
        i += len;
    }
    if (changed)
        out.append(text, runStart, text.size() - runStart);
    return changed;
}

// How far past a part's planned end its cut looks for an ASCII byte: pages hold them everywhere.
constexpr std::size_t kCutSearchBytes = 64 * 1024;

} // namespace

std::string ReplaceIllFormedUtf8(std::string body, std::size_t parts) {
    if (parts <= 1) { // a page of every day: no threads, no lists of parts
        std::string replaced;
        if (ReplaceIllFormed(body, replaced))
            return replaced;
        return body; // well-formed: no copy
    }
    // Cut before ASCII bytes, which end every sequence before them and begin none: each part is
    // then replaced as the whole body would replace it.
    const std::string_view text(body);
    std::vector<std::size_t> cuts{0};
    for (std::size_t part = 1; part < parts; ++part) {
        std::size_t at = std::max(cuts.back() + 1, text.size() / parts * part);
        const std::size_t limit = std::min(text.size(), at + kCutSearchBytes);
        while (at < limit && static_cast<unsigned char>(text[at]) >= 0x80)
            ++at;
        if (at >= limit)
            continue;
        cuts.push_back(at);
    }
    cuts.push_back(text.size());
    const std::size_t count = cuts.size() - 1;
    std::vector<std::string> replaced(count);
    std::vector<char> changed(count, 0);
    RunSideBySide(count, [&](std::size_t part) {
        changed[part] = ReplaceIllFormed(text.substr(cuts[part], cuts[part + 1] - cuts[part]), replaced[part]);
    });
    if (std::find(changed.begin(), changed.end(), 1) == changed.end())
        return body; // well-formed: no copy
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t part = 0; part < count; ++part) {
        if (changed[part])
            out += replaced[part];
        else
            out += text.substr(cuts[part], cuts[part + 1] - cuts[part]);
    }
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

void AppendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
}

} // namespace tw
