// The code page through the system's own conversion: MultiByteToWideChar and WideCharToMultiByte,
// the current one being the ANSI code page (GetACP), 936 on a Chinese system.
#include "text/CodePage.hpp"

#include "text/Error.hpp"
#include "text/Gb18030.hpp"

#include <algorithm>
#include <cctype>
#include <climits>
#include <windows.h>

namespace tw {

namespace {

constexpr unsigned kUtf8 = CP_UTF8;
constexpr unsigned kGbk = 936;
constexpr unsigned kGb18030 = 54936;

std::string Upper(std::string name) {
    for (auto& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// A code page number for a character set name: "UTF-8", "GBK", "GB2312", "GB18030", "BIG5",
// "ISO-8859-1", "CP936", "WINDOWS-1252" or a plain number. 0 when the name means nothing here.
unsigned NumberOf(const std::string& charset) {
    const std::string name = Upper(charset);
    struct Alias {
        const char* Name;
        unsigned Number;
    };
    static constexpr Alias kAliases[] = {
        {"UTF-8", kUtf8},      {"UTF8", kUtf8},     {"GBK", kGbk},      {"GB2312", kGbk}, {"CP936", kGbk},
        {"GB18030", kGb18030}, {"BIG5", 950},       {"SHIFT_JIS", 932}, {"EUC-KR", 949},  {"ISO-8859-1", 28591},
        {"LATIN1", 28591},     {"US-ASCII", 20127}, {"ASCII", 20127},
    };
    for (const auto& alias : kAliases)
        if (name == alias.Name)
            return alias.Number;
    std::string digits = name;
    for (const char* prefix : {"CP", "WINDOWS-"})
        if (digits.rfind(prefix, 0) == 0)
            digits.erase(0, std::char_traits<char>::length(prefix));
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return static_cast<unsigned>(std::stoul(digits));
}

std::string NameOf(unsigned number) {
    if (number == kUtf8)
        return "UTF-8";
    if (number == kGbk)
        return "GBK";
    if (number == kGb18030)
        return "GB18030";
    return "CP" + std::to_string(number);
}

// Converts 'bytes' strictly: appends their UTF-16 to 'out' and returns true, or returns false
// (appending nothing) when they hold a byte sequence that is no character of the code page.
bool AppendStrict(unsigned number, std::string_view bytes, std::u16string& out) {
    const int n = static_cast<int>(bytes.size());
    const int need = ::MultiByteToWideChar(number, MB_ERR_INVALID_CHARS, bytes.data(), n, nullptr, 0);
    if (need <= 0)
        return false;
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(need));
    ::MultiByteToWideChar(number, MB_ERR_INVALID_CHARS, bytes.data(), n, reinterpret_cast<wchar_t*>(out.data() + at),
                          need);
    return true;
}

// Appends the UTF-16 of 'bytes' (at most INT_MAX of them) to 'out'. A byte that starts no
// character of the code page (a lone lead byte, a character cut off at the end, a byte the code
// page leaves unassigned) becomes one U+FFFD and the conversion goes on at the next byte, as the
// Linux build does: the system's own replacement differs between versions of Windows.
void AppendUtf16(unsigned number, std::string_view bytes, std::u16string& out) {
    if (bytes.empty() || AppendStrict(number, bytes, out))
        return;
    if (::GetLastError() == ERROR_INVALID_FLAGS) {
        // Code pages that allow no strict conversion (the ISO-2022 family): the system's own way.
        const int n = static_cast<int>(bytes.size());
        const int need = ::MultiByteToWideChar(number, 0, bytes.data(), n, nullptr, 0);
        const std::size_t at = out.size();
        out.resize(at + static_cast<std::size_t>(std::max(need, 0)));
        if (need > 0)
            ::MultiByteToWideChar(number, 0, bytes.data(), n, reinterpret_cast<wchar_t*>(out.data() + at), need);
        return;
    }
    // Character by character: at each place the shortest sequence the code page reads as a
    // character (runs of ASCII in one call), else one replaced byte.
    CPINFO info{};
    const std::size_t longest = ::GetCPInfo(number, &info) && info.MaxCharSize > 0 ? info.MaxCharSize : 4;
    while (!bytes.empty()) {
        std::size_t ascii = 0;
        while (ascii < bytes.size() && static_cast<unsigned char>(bytes[ascii]) < 0x80)
            ++ascii;
        if (ascii > 1 && AppendStrict(number, bytes.substr(0, ascii), out)) {
            bytes.remove_prefix(ascii);
            continue;
        }
        std::size_t taken = 0;
        for (std::size_t length = 1; length <= std::min(longest, bytes.size()) && taken == 0; ++length)
            if (AppendStrict(number, bytes.substr(0, length), out))
                taken = length;
        if (taken == 0) {
            out += u'\uFFFD';
            taken = 1;
        }
        bytes.remove_prefix(taken);
    }
}

// GB18030 is read and written here, from the system's GBK table and the four-byte forms, rather
// than by code page 54936, which not every system has. Its one- and two-byte characters are GBK's
// except for A2 E3, the euro sign (GBK's 80 is no GB18030 character), and A8 BC, U+1E3F.
// Walks 'text': appends its UTF-16 to 'out' (when given), a bad byte becoming one U+FFFD. Returns
// false when there was a bad byte.
bool ReadGb18030(std::string_view text, std::u16string* out) {
    std::u16string scratch;
    std::u16string& to = out ? *out : scratch;
    bool valid = true;
    std::size_t runStart = 0;
    // One- and two-byte characters go to the system in runs.
    auto flush = [&](std::size_t end) {
        if (end > runStart) {
            const std::string_view run = text.substr(runStart, end - runStart);
            if (!AppendStrict(kGbk, run, to)) {
                valid = false;
                AppendUtf16(kGbk, run, to);
            }
        }
    };
    auto put = [&](std::size_t at, std::size_t length, char32_t c) {
        flush(at);
        if (c > 0xFFFF) {
            to += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            to += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            to += static_cast<char16_t>(c);
        }
        runStart = at + length;
    };
    const auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned b1 = byte(i);
        if (b1 < 0x80) {
            ++i;
            continue;
        }
        const unsigned b2 = byte(i + 1);
        if (b1 >= 0x81 && b1 <= 0xFE && i + 1 < text.size()) {
            if (b2 >= 0x30 && b2 <= 0x39 && i + 3 < text.size()) {
                if (const auto c = gb18030::FourByteCharacter(
                        static_cast<unsigned char>(b1), static_cast<unsigned char>(b2),
                        static_cast<unsigned char>(byte(i + 2)), static_cast<unsigned char>(byte(i + 3)))) {
                    put(i, 4, *c);
                    i += 4;
                    continue;
                }
            } else if ((b2 >= 0x40 && b2 <= 0x7E) || (b2 >= 0x80 && b2 <= 0xFE)) {
                if (b1 == 0xA2 && b2 == 0xE3)
                    put(i, 2, 0x20AC);
                else if (b1 == 0xA8 && b2 == 0xBC)
                    put(i, 2, 0x1E3F);
                i += 2;
                continue;
            }
        }
        valid = false;
        put(i, 1, 0xFFFD);
        ++i;
    }
    flush(text.size());
    return valid;
}

std::string WriteGb18030(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c == 0x20AC) {
            out += "\xA2\xE3";
        } else if (c == 0x1E3F) {
            out += "\xA8\xBC";
        } else if (const auto form = gb18030::FourByteForm(c)) {
            out.append(reinterpret_cast<const char*>(form->data()), form->size());
        } else {
            const wchar_t wide = static_cast<wchar_t>(c);
            char bytes[2];
            BOOL usedDefault = FALSE;
            const int n =
                c > 0xFFFF || (c >= 0xD800 && c <= 0xDFFF)
                    ? 0
                    : ::WideCharToMultiByte(kGbk, WC_NO_BEST_FIT_CHARS, &wide, 1, bytes, 2, nullptr, &usedDefault);
            if (n == 2 && !usedDefault)
                out.append(bytes, 2);
            else
                out += '?';
        }
    }
    return out;
}

} // namespace

struct CodePage::Impl {
    unsigned number;
    std::string name;
};

CodePage::CodePage(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

CodePage CodePage::Named(const std::string& charset) {
    const unsigned number = NumberOf(charset);
    CPINFO info;
    if (number == 0 || (number != kUtf8 && number != kGb18030 && !::GetCPInfo(number, &info)))
        throw Error("Unknown code page: " + charset);
    return CodePage(std::make_shared<Impl>(Impl{number, NameOf(number)}));
}

CodePage CodePage::FromLocale() {
    const unsigned number = ::GetACP();
    return CodePage(std::make_shared<Impl>(Impl{number, NameOf(number)}));
}

CodePage CodePage::ForAnotherThread() const {
    return *this; // the system's conversions keep no state
}

const std::string& CodePage::Name() const {
    return impl_->name;
}
bool CodePage::IsUtf8() const {
    return impl_->number == kUtf8;
}

bool CodePage::Reads(std::string_view text) const {
    if (IsUtf8())
        return IsWellFormedUtf8(text);
    if (impl_->number == kGb18030)
        return ReadGb18030(text, nullptr);
    while (!text.empty()) {
        const int n = static_cast<int>(std::min<std::size_t>(text.size(), INT_MAX / 2));
        if (::MultiByteToWideChar(impl_->number, MB_ERR_INVALID_CHARS, text.data(), n, nullptr, 0) == 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string CodePage::ToUtf8(std::string_view text) const {
    return Utf16ToUtf8(ToUtf16(text));
}

std::u16string CodePage::ToUtf16(std::string_view text) const {
    // Under UTF-8 the program's own decoder, so both builds replace ill-formed bytes alike.
    if (IsUtf8())
        return Utf8ToUtf16(text);
    std::u16string out;
    if (impl_->number == kGb18030) {
        ReadGb18030(text, &out);
        return out;
    }
    while (!text.empty()) {
        // The system converts at most INT_MAX bytes at a time; pieces end on a character start
        // only by chance, which costs at most one replaced character per 1 GiB piece.
        const std::size_t n = std::min<std::size_t>(text.size(), INT_MAX / 2);
        AppendUtf16(impl_->number, text.substr(0, n), out);
        text.remove_prefix(n);
    }
    return out;
}

std::string CodePage::FromUtf16(std::u16string_view text) const {
    if (IsUtf8())
        return Utf16ToUtf8(text);
    if (impl_->number == kGb18030)
        return WriteGb18030(text);
    std::string out;
    while (!text.empty()) {
        const int n = static_cast<int>(std::min<std::size_t>(text.size(), INT_MAX / 4));
        const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
        const int need = ::WideCharToMultiByte(impl_->number, 0, wide, n, nullptr, 0, nullptr, nullptr);
        const std::size_t at = out.size();
        out.resize(at + static_cast<std::size_t>(need));
        ::WideCharToMultiByte(impl_->number, 0, wide, n, out.data() + at, need, nullptr, nullptr);
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return out;
}

} // namespace tw
