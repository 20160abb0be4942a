#pragma once
// The user's code page: the character set of the byte texts the program handles (profile,
// settings file, result list, pattern subjects). Conversions to and from UTF-16 take the code page
// as a value, so the same code runs under UTF-8 and under GBK whatever locale the machine has.
//
// A CodePage is cheap to copy; copies share their converters. It is not safe to use one CodePage
// (or its copies) from two threads at once.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace tw {

class CodePage {
public:
    static CodePage Utf8();
    static CodePage Gbk();
    // Any character set name iconv knows ("GB18030", "ISO-8859-1" ...). Throws Error when iconv
    // does not know it.
    static CodePage Named(const std::string& charset);
    // The character set of the current locale (call setlocale(LC_ALL, "") first). A plain ASCII
    // locale (C, POSIX) gives UTF-8, so Chinese texts never turn into question marks.
    static CodePage FromLocale();

    const std::string& Name() const;
    bool IsUtf8() const;
    // The same code page for use on another thread beside this one: a code page's converters may
    // keep state between calls, so each thread has its own.
    CodePage ForAnotherThread() const;
    // True when every byte of 'text' belongs to a complete, valid character of the code page.
    bool Reads(std::string_view text) const;

    // Bytes that the code page cannot read become U+FFFD.
    std::u16string ToUtf16(std::string_view text) const;
    // Characters the code page lacks become their nearest substitute where the system has one,
    // and "?" otherwise (U+FFFD under UTF-8).
    std::string FromUtf16(std::u16string_view text) const;
    // The same as Utf16ToUtf8(ToUtf16(text)), without the UTF-16 copy where the system converts in
    // one step.
    std::string ToUtf8(std::string_view text) const;

private:
    struct Impl;
    explicit CodePage(std::shared_ptr<Impl> impl);
    std::shared_ptr<Impl> impl_;
};

// Decodes a page body as UTF-8 into the code page. Well-formed sequences (as the Unicode standard
// defines them) decode to their character; each maximal ill-formed part (a stray continuation
// byte, a lead byte without its continuation bytes, an overlong form such as C0 80, a surrogate
// written in UTF-8, a sequence past U+10FFFF, a body cut inside a sequence) becomes one U+FFFD and
// decoding goes on, so one bad byte never costs the page its other listings. NUL bytes of the body
// pass through unchanged. Under UTF-8 a well-formed body is handed back without a copy.
// A body of at least kSideBySideUtf8Bytes is read in parts side by side (SideBySide.hpp).
std::string DecodeUtf8Body(std::string body, const CodePage& codePage);
inline constexpr std::size_t kSideBySideUtf8Bytes = 4 * 1024 * 1024;
// DecodeUtf8Body under UTF-8, the body read in at most 'parts' parts side by side.
std::string ReplaceIllFormedUtf8(std::string body, std::size_t parts);

// UTF-8 <-> UTF-16 with the same replacement rule, used by the code page and the collation.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
// Appends the UTF-8 bytes of 'c' (at most U+10FFFF) to 'out'.
void AppendUtf8(char32_t c, std::string& out);
// Appends 'c' (at most U+10FFFF, no surrogate) to 'out', as a surrogate pair past U+FFFF.
void AppendUtf16(std::u16string& out, char32_t c);
// True when 'text' is well-formed UTF-8.
bool IsWellFormedUtf8(std::string_view text);

} // namespace tw
