#pragma once
// Byte-text helpers shared by every layer. Texts are byte strings in the user's code page;
// positions and lengths count bytes.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

using StringList = std::vector<std::string>;

// Removes every byte from 0x00 to 0x20 at both ends.
std::string_view TrimView(std::string_view text);
std::string Trim(std::string_view text);

// 1-based position of the first occurrence of 'sub' in 'text', bytes compared exactly; 0 when
// 'sub' is empty, longer than 'text' or absent.
std::size_t Pos(std::string_view sub, std::string_view text);
// True when 'sub' is non-empty and occurs in 'text'.
bool Contains(std::string_view text, std::string_view sub);

// Cuts a text into lines: a line ends at CR, at LF, or at CR LF; a break at the very end adds
// no empty line; LF CR is two breaks; the first NUL ends the text.
StringList TextToLines(std::string_view text);
// Calls 'onLine' for each line as TextToLines would cut it, without copying the text.
template <typename F> void ForEachLine(std::string_view text, F&& onLine);
// As ForEachLine, while 'onLine' returns true. Returns true when the text ended (its end or its
// NUL), false when 'onLine' stopped it.
template <typename F> bool ForEachLineWhile(std::string_view text, F&& onLine);
// True when the text holds a NUL, which ends it for ForEachLine.
inline bool HoldsNul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}
// The first CR, LF or NUL in [from, end), or 'end'. Sixteen bytes a step where the processor
// allows.
const char* FindLineBreak(const char* from, const char* end);

// The value of one hexadecimal digit (either letter case), or -1.
int HexDigitValue(char c);

// 'c' with an ASCII capital letter made small; every other byte as it is.
inline char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
// True when 'a' and 'b' are the same but for the letter case of ASCII letters (header names,
// profile keys, character set names).
bool SameAsciiCaseless(std::string_view a, std::string_view b);
// True when 'word' occurs in 'text', ASCII letters compared without their case.
bool ContainsAsciiCaseless(std::string_view text, std::string_view word);

// Integer conversion: optional leading blanks, optional sign, decimal digits in the signed
// 32-bit range, or 1 to 8 hex digits after "$", "x", "X", "0x" or "0X"; nothing may follow.
std::optional<int> TryStrToInt(std::string_view text);
// As TryStrToInt; throws Error "'<text>' is not a valid integer value" when it fails.
int StrToInt(std::string_view text);

// The string list's index error: "List index out of bounds (<index>)".
[[noreturn]] void ThrowListIndexError(long long index);

// Checked access to a string list, raising the list index error outside 0..size-1.
template <typename List> decltype(auto) ListAt(List& list, long long index) {
    if (index < 0 || static_cast<unsigned long long>(index) >= list.size())
        ThrowListIndexError(index);
    return list[static_cast<std::size_t>(index)];
}

// Joins the entries, each followed by CR LF.
std::string JoinLines(const StringList& lines);
// The same into 'out' (its former contents replaced), whose storage a caller may keep.
void JoinLines(const StringList& lines, std::string& out);

// ---- implementation of the template -----------------------------------------------------------

template <typename F> bool ForEachLineWhile(std::string_view text, F&& onLine) {
    // The NUL that ends the text is found by the same scan as the breaks: one pass over the page.
    std::size_t start = 0;
    const std::size_t n = text.size();
    while (start < n) {
        auto i = static_cast<std::size_t>(FindLineBreak(text.data() + start, text.data() + n) - text.data());
        if (i < n && text[i] == '\0')
            return i == start || onLine(text.substr(start, i - start));
        if (!onLine(text.substr(start, i - start)))
            return false;
        if (i == n)
            return true;
        if (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    return true;
}

template <typename F> void ForEachLine(std::string_view text, F&& onLine) {
    ForEachLineWhile(text, [&](std::string_view line) {
        onLine(line);
        return true;
    });
}

} // namespace tw
