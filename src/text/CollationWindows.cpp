// The collation of a Windows locale through the system's sort keys (LCMapStringEx), letter case
// ignored.
#include "text/Collation.hpp"

#include "text/Error.hpp"

#include <windows.h>

namespace tw {

namespace {

// Case differences only: accents, character width and the two kana scripts stay apart.
// (LINGUISTIC_IGNORECASE would also make a full-width letter equal to its plain form.)
constexpr DWORD kFlags = NORM_IGNORECASE;

} // namespace

struct Collation::Impl {
    // Empty: the user's default locale.
    std::wstring locale;
    bool userDefault = false;
    CodePage codePage;
    explicit Impl(CodePage cp) : codePage(std::move(cp)) {}
    const wchar_t* Locale() const { return userDefault ? LOCALE_NAME_USER_DEFAULT : locale.c_str(); }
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
Collation::Collation(Collation&&) noexcept = default;
Collation& Collation::operator=(Collation&&) noexcept = default;

int Collation::Compare(std::string_view a, std::string_view b) const {
    const std::u16string ua = impl_->codePage.ToUtf16(a), ub = impl_->codePage.ToUtf16(b);
    const int r = ::CompareStringEx(impl_->Locale(), kFlags, reinterpret_cast<const wchar_t*>(ua.data()),
                                    static_cast<int>(ua.size()), reinterpret_cast<const wchar_t*>(ub.data()),
                                    static_cast<int>(ub.size()), nullptr, nullptr, 0);
    return r == 0 ? ua.compare(ub) : r - CSTR_EQUAL;
}

std::string Collation::SortKey(std::string_view text) const {
    const std::u16string u = impl_->codePage.ToUtf16(text);
    const auto* src = reinterpret_cast<const wchar_t*>(u.data());
    const int len = static_cast<int>(u.size());
    // The key is a byte string (LCMAP_SORTKEY writes bytes despite the wide-character signature),
    // ending in a NUL that is not part of it.
    const int need =
        ::LCMapStringEx(impl_->Locale(), LCMAP_SORTKEY | kFlags, src, len, nullptr, 0, nullptr, nullptr, 0);
    if (need <= 0)
        return {};
    std::string key(static_cast<std::size_t>(need), '\0');
    ::LCMapStringEx(impl_->Locale(), LCMAP_SORTKEY | kFlags, src, len, reinterpret_cast<wchar_t*>(key.data()), need,
                    nullptr, nullptr, 0);
    while (!key.empty() && key.back() == '\0')
        key.pop_back();
    return key;
}

} // namespace tw
