// The code page through the system's own conversion: MultiByteToWideChar and WideCharToMultiByte,
// the current one being the ANSI code page (GetACP), 936 on a Chinese system.
#include "text/CodePage.hpp"

#include "text/Error.hpp"

#include <cctype>
#include <climits>
#include <windows.h>

namespace tw {

namespace {

constexpr unsigned kUtf8 = CP_UTF8;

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
        {"UTF-8", kUtf8},   {"UTF8", kUtf8},     {"GBK", 936},       {"GB2312", 936}, {"CP936", 936},
        {"GB18030", 54936}, {"BIG5", 950},       {"SHIFT_JIS", 932}, {"EUC-KR", 949}, {"ISO-8859-1", 28591},
        {"LATIN1", 28591},  {"US-ASCII", 20127}, {"ASCII", 20127},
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
    if (number == 936)
        return "GBK";
    return "CP" + std::to_string(number);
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
    if (number == 0 || (number != kUtf8 && !::GetCPInfo(number, &info)))
        throw Error("Unknown code page: " + charset);
    return CodePage(std::make_shared<Impl>(Impl{number, NameOf(number)}));
}

CodePage CodePage::FromLocale() {
    const unsigned number = ::GetACP();
    return CodePage(std::make_shared<Impl>(Impl{number, NameOf(number)}));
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
    while (!text.empty()) {
        const int n = static_cast<int>(std::min<std::size_t>(text.size(), INT_MAX / 2));
        if (::MultiByteToWideChar(impl_->number, MB_ERR_INVALID_CHARS, text.data(), n, nullptr, 0) == 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::u16string CodePage::ToUtf16(std::string_view text) const {
    // Under UTF-8 the program's own decoder, so both builds replace ill-formed bytes alike.
    if (IsUtf8())
        return Utf8ToUtf16(text);
    std::u16string out;
    while (!text.empty()) {
        // The system converts at most INT_MAX bytes at a time; pieces end on a character start
        // only by chance, which costs at most one replaced character per 1 GiB piece.
        const int n = static_cast<int>(std::min<std::size_t>(text.size(), INT_MAX / 2));
        const int need = ::MultiByteToWideChar(impl_->number, 0, text.data(), n, nullptr, 0);
        const std::size_t at = out.size();
        out.resize(at + static_cast<std::size_t>(need));
        ::MultiByteToWideChar(impl_->number, 0, text.data(), n, reinterpret_cast<wchar_t*>(out.data() + at), need);
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return out;
}

std::string CodePage::FromUtf16(std::u16string_view text) const {
    if (IsUtf8())
        return Utf16ToUtf8(text);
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
