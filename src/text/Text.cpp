#include "text/Text.hpp"

#include "text/Error.hpp"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tw {

namespace {
bool IsTrimmed(char c) {
    // Compared as unsigned: where char is signed, bytes from 0x80 up would be negative and
    // trimming would eat the ends of non-ASCII text.
    return static_cast<unsigned char>(c) <= 0x20;
}
} // namespace

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string_view TrimView(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && IsTrimmed(text[b]))
        ++b;
    // Bounded by b, so a text of blanks alone ends with b == e and gives an empty view.
    while (e > b && IsTrimmed(text[e - 1]))
        --e;
    return text.substr(b, e - b);
}

std::string Trim(std::string_view text) {
    return std::string(TrimView(text));
}

std::size_t Pos(std::string_view sub, std::string_view text) {
    // find would report an empty 'sub' at 0, which would become position 1.
    if (sub.empty() || sub.size() > text.size())
        return 0;
    const auto at = text.find(sub);
    return at == std::string_view::npos ? 0 : at + 1;
}

bool Contains(std::string_view text, std::string_view sub) {
    return Pos(sub, text) != 0;
}

StringList TextToLines(std::string_view text) {
    StringList lines;
    ForEachLine(text, [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

std::optional<int> TryStrToInt(std::string_view text) {
    std::size_t i = 0;
    // Leading blanks only (the space character), as the conversion has always read them.
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::string_view rest = text.substr(i);
    if (rest.empty())
        return std::nullopt;

    std::size_t hexDigitsAt = 0;
    if (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X')
        hexDigitsAt = 1;
    else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X'))
        hexDigitsAt = 2;

    if (hexDigitsAt != 0) {
        std::string_view digits = rest.substr(hexDigitsAt);
        // More than eight digits would push the first ones out of the 32-bit value.
        if (digits.empty() || digits.size() > 8)
            return std::nullopt;
        std::uint32_t value = 0;
        for (char c : digits) {
            const int v = HexDigitValue(c);
            if (v < 0)
                return std::nullopt;
            value = value * 16 + static_cast<std::uint32_t>(v);
        }
        // Eight hex digits cover the whole 32-bit pattern: $FFFFFFFF is -1; a sign negates it.
        if (negative)
            value = 0u - value;
        return static_cast<int>(static_cast<std::int32_t>(value));
    }

    std::int64_t value = 0;
    for (char c : rest) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        // Stopping only past INT_MAX + 1 lets 2147483648 through for a minus sign to turn into
        // INT_MIN, and keeps a long run of digits from overflowing the 64-bit value.
        if (value > static_cast<std::int64_t>(INT_MAX) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    // Refuses 2147483648 when no minus sign came before it.
    if (value < INT_MIN || value > INT_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

int StrToInt(std::string_view text) {
    if (auto v = TryStrToInt(text))
        return *v;
    throw Error("'" + std::string(text) + "' is not a valid integer value");
}

void ThrowListIndexError(long long index) {
    throw Error("List index out of bounds (" + std::to_string(index) + ")");
}

const char* FindLineBreak(const char* p, const char* end) {
#ifdef __SSE2__
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), nul = _mm_setzero_si128();
    // Runs only while 16 bytes remain, so no load passes 'end'; the byte loop below takes the last
    // 0 to 15.
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int found = _mm_movemask_epi8(_mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)), _mm_cmpeq_epi8(bytes, nul)));
        // Bit k stands for byte k, so the lowest set bit is the first match: a mask of 0x48 gives
        // p + 3.
        if (found)
            return p + std::countr_zero(static_cast<unsigned>(found));
    }
#endif
    while (p < end && *p != '\r' && *p != '\n' && *p != '\0')
        ++p;
    return p;
}

std::string JoinLines(const StringList& lines) {
    std::string out;
    JoinLines(lines, out);
    return out;
}

void JoinLines(const StringList& lines, std::string& out) {
    std::size_t total = 0;
    // Counts the two break bytes too, so the appends below need no reallocation.
    for (const auto& l : lines)
        total += l.size() + 2;
    out.clear();
    out.reserve(total);
    for (const auto& l : lines) {
        out += l;
        out += "\r\n";
    }
}

bool SameAsciiCaseless(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

bool ContainsAsciiCaseless(std::string_view text, std::string_view word) {
    for (std::size_t i = 0; i + word.size() <= text.size(); ++i)
        if (SameAsciiCaseless(text.substr(i, word.size()), word))
            return true;
    return false;
}

} // namespace tw
