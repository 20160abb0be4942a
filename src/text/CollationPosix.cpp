#include "text/Collation.hpp"

#include "text/Error.hpp"

#include <clocale>
#include <unicode/ucol.h>
#include <unicode/uloc.h>

namespace tw {

struct Collation::Impl {
    UCollator* collator = nullptr;
    CodePage codePage;
    explicit Impl(CodePage cp) : codePage(std::move(cp)) {}
    ~Impl() {
        if (collator)
            ucol_close(collator);
    }
};

Collation::Collation(const std::string& locale, CodePage codePage)
    : impl_(std::make_unique<Impl>(std::move(codePage))) {
    // "zh_CN.UTF-8@euro" -> "zh_CN"; "C" and "POSIX" -> the root collation.
    std::string name = locale.substr(0, locale.find_first_of(".@"));
    if (name == "C" || name == "POSIX")
        name.clear();
    UErrorCode status = U_ZERO_ERROR;
    impl_->collator = ucol_open(name.empty() ? "" : name.c_str(), &status);
    if (U_FAILURE(status))
        throw Error(std::string("Cannot open the collation for locale ") + locale + ": " + u_errorName(status));
    ucol_setStrength(impl_->collator, UCOL_SECONDARY); // letter case ignored
}

Collation Collation::FromLocale(CodePage codePage) {
    const char* name = std::setlocale(LC_COLLATE, nullptr);
    return Collation(name ? name : "", std::move(codePage));
}

Collation::~Collation() = default;
Collation::Collation(Collation&&) noexcept = default;
Collation& Collation::operator=(Collation&&) noexcept = default;

int Collation::Compare(std::string_view a, std::string_view b) const {
    const std::u16string ua = impl_->codePage.ToUtf16(a), ub = impl_->codePage.ToUtf16(b);
    return ucol_strcoll(impl_->collator, reinterpret_cast<const UChar*>(ua.data()), static_cast<int32_t>(ua.size()),
                        reinterpret_cast<const UChar*>(ub.data()), static_cast<int32_t>(ub.size()));
}

std::string Collation::SortKey(std::string_view text) const {
    const std::u16string u = impl_->codePage.ToUtf16(text);
    const auto* src = reinterpret_cast<const UChar*>(u.data());
    const auto len = static_cast<int32_t>(u.size());
    // Most keys fit the stack buffer; the key is then copied once at its exact size, so a set of
    // keys holds no slack.
    uint8_t buffer[512];
    const int32_t need = ucol_getSortKey(impl_->collator, src, len, buffer, static_cast<int32_t>(sizeof buffer));
    if (need <= 0)
        return {};
    if (need <= static_cast<int32_t>(sizeof buffer))
        return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(need));
    std::string key(static_cast<std::size_t>(need), '\0');
    ucol_getSortKey(impl_->collator, src, len, reinterpret_cast<uint8_t*>(key.data()), need);
    return key;
}

} // namespace tw
