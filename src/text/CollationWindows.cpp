// The collation of a Windows locale through the system's sort keys (LCMapStringEx), letter case
// ignored and nothing else. The system's NORM_IGNORECASE ignores more than letter case on some
// systems (width, kana, ignorable characters), so the case is folded here instead: every text is
// first brought to its folded form (lower case by the locale's rules, then canonically
// decomposed), and the folded forms are compared by the locale without ignore flags, ties broken
// by their code units. Two texts are the same exactly when their folded forms are, as on Linux.
// Tested by CollationTest.cpp and CollationWindowsTest.cpp.
#include "text/Collation.hpp"

#include "text/Error.hpp"

#include <windows.h>

namespace tw {

struct Collation::Impl {
    // Empty: the invariant locale (unless userDefault).
    std::wstring locale;
    bool userDefault = false;
    CodePage codePage;
    explicit Impl(CodePage cp) : codePage(std::move(cp)) {}
    const wchar_t* Locale() const { return userDefault ? LOCALE_NAME_USER_DEFAULT : locale.c_str(); }

    // Lower case by the locale's rules (the dotted and dotless i of a Turkic locale), then the
    // canonical decomposition (NFD), so an accented letter compares alike however it is encoded.
    std::wstring Folded(std::string_view text) const {
        const std::u16string u = codePage.ToUtf16(text);
        std::wstring lower(reinterpret_cast<const wchar_t*>(u.data()), u.size());
        if (lower.empty())
            return lower;
        const DWORD flags = LCMAP_LOWERCASE | LCMAP_LINGUISTIC_CASING;
        const int len = static_cast<int>(lower.size());
        const int need = ::LCMapStringEx(Locale(), flags, lower.data(), len, nullptr, 0, nullptr, nullptr, 0);
        if (need <= 0)
            throw Error("Cannot fold the letter case of a text: error " + std::to_string(::GetLastError()));
        std::wstring mapped(static_cast<std::size_t>(need), L'\0');
        ::LCMapStringEx(Locale(), flags, lower.data(), len, mapped.data(), need, nullptr, nullptr, 0);
        return Decomposed(std::move(mapped));
    }

    static std::wstring Decomposed(std::wstring text) {
        const int len = static_cast<int>(text.size());
        int need = ::NormalizeString(NormalizationD, text.data(), len, nullptr, 0);
        // The estimate may be short; the system then says how much it needs.
        for (int attempt = 0; attempt < 4 && need > 0; ++attempt) {
            std::wstring out(static_cast<std::size_t>(need), L'\0');
            const int got = ::NormalizeString(NormalizationD, text.data(), len, out.data(), need);
            if (got > 0) {
                out.resize(static_cast<std::size_t>(got));
                return out;
            }
            if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER)
                break;
            need = -got;
        }
        // Text that is no well-formed UTF-16 (a lone surrogate) stays as it is.
        return text;
    }
};

Collation::Collation(const std::string& locale, CodePage codePage)
    : impl_(std::make_unique<Impl>(std::move(codePage))) {
    // "zh_CN.UTF-8@euro" -> "zh-CN"; "C" and "POSIX" -> the invariant locale; empty -> the user's.
    std::string name = locale.substr(0, locale.find_first_of(".@"));
    if (name.empty()) {
        impl_->userDefault = true;
        return;
    }
    if (name == "C" || name == "POSIX")
        name.clear();
    for (const char c : name)
        impl_->locale += static_cast<wchar_t>(c == '_' ? '-' : static_cast<unsigned char>(c));
    if (!name.empty() && !::IsValidLocaleName(impl_->locale.c_str()))
        throw Error("Cannot open the collation for locale " + locale);
}

Collation Collation::FromLocale(CodePage codePage) {
    return Collation("", std::move(codePage));
}

Collation::~Collation() = default;
Collation::Collation(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Collation Collation::ForAnotherThread(CodePage codePage) const {
    auto impl = std::make_unique<Impl>(std::move(codePage));
    impl->locale = impl_->locale;
    impl->userDefault = impl_->userDefault;
    return Collation(std::move(impl));
}

Collation::Collation(Collation&&) noexcept = default;
Collation& Collation::operator=(Collation&&) noexcept = default;

int Collation::Compare(std::string_view a, std::string_view b) const {
    const std::wstring fa = impl_->Folded(a), fb = impl_->Folded(b);
    const int r = ::CompareStringEx(impl_->Locale(), 0, fa.data(), static_cast<int>(fa.size()), fb.data(),
                                    static_cast<int>(fb.size()), nullptr, nullptr, 0);
    if (r != 0 && r != CSTR_EQUAL)
        return r - CSTR_EQUAL;
    return fa.compare(fb);
}

std::string Collation::SortKey(std::string_view text) const {
    const std::wstring folded = impl_->Folded(text);
    const int len = static_cast<int>(folded.size());
    // The system's key of the folded form (a byte string despite the wide-character signature,
    // ending in its only zero byte), then the folded form's code units: two keys are equal
    // exactly when the folded forms are, and keys sort as Compare does.
    const int need =
        ::LCMapStringEx(impl_->Locale(), LCMAP_SORTKEY, folded.data(), len, nullptr, 0, nullptr, nullptr, 0);
    if (need <= 0)
        return {};
    std::string key(static_cast<std::size_t>(need) + folded.size() * 2, '\0');
    ::LCMapStringEx(impl_->Locale(), LCMAP_SORTKEY, folded.data(), len, reinterpret_cast<wchar_t*>(key.data()), need,
                    nullptr, nullptr, 0);
    for (std::size_t i = 0; i < folded.size(); ++i) {
        // Big-endian code units, so the bytes sort as the code units do.
        key[static_cast<std::size_t>(need) + 2 * i] = static_cast<char>(folded[i] >> 8);
        key[static_cast<std::size_t>(need) + 2 * i + 1] = static_cast<char>(folded[i] & 0xFF);
    }
    return key;
}

void Collation::SortKey(std::string_view text, std::string& key) const {
    key = SortKey(text);
}

} // namespace tw
