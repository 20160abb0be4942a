#include "text/Collation.hpp"

#include "text/Error.hpp"

#include <algorithm>
#include <clocale>
#include <cstring>
#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

namespace tw {

namespace {

// The text's letter-case-free form: case folded (Turkic dotted and dotless i under a Turkic
// locale), then canonically decomposed, so that texts equal in it differ at most by letter case
// and by how an accented letter is encoded. Width, kana, control and ignorable characters stay.
std::u16string FoldedForm(const std::u16string& text, uint32_t foldOptions) {
    const bool ascii = std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
    if (ascii && foldOptions == U_FOLD_CASE_DEFAULT) {
        std::u16string folded = text;
        for (auto& c : folded)
            if (c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c - u'A' + u'a');
        return folded;
    }
    UErrorCode status = U_ZERO_ERROR;
    const auto* src = reinterpret_cast<const UChar*>(text.data());
    const auto len = static_cast<int32_t>(text.size());
    std::u16string folded(text.size() + 8, u'\0');
    int32_t n = u_strFoldCase(reinterpret_cast<UChar*>(folded.data()), static_cast<int32_t>(folded.size()), src, len,
                              foldOptions, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        folded.assign(static_cast<std::size_t>(n), u'\0');
        n = u_strFoldCase(reinterpret_cast<UChar*>(folded.data()), n, src, len, foldOptions, &status);
    }
    if (U_FAILURE(status))
        throw Error(std::string("Cannot fold the letter case of a text: ") + u_errorName(status));
    folded.resize(static_cast<std::size_t>(n));
    const UNormalizer2* nfd = unorm2_getNFDInstance(&status);
    if (U_FAILURE(status))
        throw Error(std::string("Cannot open the text normalization: ") + u_errorName(status));
    const auto* fsrc = reinterpret_cast<const UChar*>(folded.data());
    if (unorm2_isNormalized(nfd, fsrc, n, &status) && U_SUCCESS(status))
        return folded;
    status = U_ZERO_ERROR;
    std::u16string out(folded.size() * 2 + 8, u'\0');
    int32_t m =
        unorm2_normalize(nfd, fsrc, n, reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        out.assign(static_cast<std::size_t>(m), u'\0');
        m = unorm2_normalize(nfd, fsrc, n, reinterpret_cast<UChar*>(out.data()), m, &status);
    }
    if (U_FAILURE(status))
        throw Error(std::string("Cannot normalize a text: ") + u_errorName(status));
    out.resize(static_cast<std::size_t>(m));
    return out;
}

} // namespace

struct Collation::Impl {
    UCollator* collator = nullptr;
    CodePage codePage;
    uint32_t foldOptions = U_FOLD_CASE_DEFAULT;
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
    // Secondary strength ignores letter case but also width, kana and ignorable characters;
    // the folded form (FoldedForm) tells those apart again.
    ucol_setStrength(impl_->collator, UCOL_SECONDARY);
    const std::string language = name.substr(0, name.find_first_of("_-"));
    if (language == "tr" || language == "az")
        impl_->foldOptions = U_FOLD_CASE_EXCLUDE_SPECIAL_I;
}

Collation Collation::FromLocale(CodePage codePage) {
    const char* name = std::setlocale(LC_COLLATE, nullptr);
    return Collation(name ? name : "", std::move(codePage));
}

Collation::~Collation() = default;
Collation::Collation(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Collation Collation::ForAnotherThread(CodePage codePage) const {
    auto impl = std::make_unique<Impl>(std::move(codePage));
    UErrorCode status = U_ZERO_ERROR;
    impl->collator = ucol_clone(impl_->collator, &status); // a collator serves one thread at a time
    if (U_FAILURE(status))
        throw Error(std::string("Cannot open the collation for another thread: ") + u_errorName(status));
    impl->foldOptions = impl_->foldOptions;
    return Collation(std::move(impl));
}

Collation::Collation(Collation&&) noexcept = default;
Collation& Collation::operator=(Collation&&) noexcept = default;

int Collation::Compare(std::string_view a, std::string_view b) const {
    const std::u16string ua = impl_->codePage.ToUtf16(a), ub = impl_->codePage.ToUtf16(b);
    const int order =
        ucol_strcoll(impl_->collator, reinterpret_cast<const UChar*>(ua.data()), static_cast<int32_t>(ua.size()),
                     reinterpret_cast<const UChar*>(ub.data()), static_cast<int32_t>(ub.size()));
    if (order != UCOL_EQUAL)
        return order;
    const std::u16string fa = FoldedForm(ua, impl_->foldOptions), fb = FoldedForm(ub, impl_->foldOptions);
    return fa < fb ? -1 : fa > fb ? 1 : 0;
}

std::string Collation::SortKey(std::string_view text) const {
    std::string key;
    SortKey(text, key);
    return key;
}

void Collation::SortKey(std::string_view text, std::string& key) const {
    // An ASCII text differs from the texts it equals by letter case alone, which the collator
    // ignores: its folded form (its letters in lower case) is its whole key. The common case (web
    // addresses, telephone numbers) thus needs neither the collator nor UTF-16. The first byte keeps
    // these keys apart from the full ones below.
    auto asciiKey = [&key](auto begin, auto end) {
        key.assign(1, '\0');
        for (auto it = begin; it != end; ++it) {
            const auto c = static_cast<char>(*it);
            key += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
    };
    const bool defaultFold = impl_->foldOptions == U_FOLD_CASE_DEFAULT;
    if (defaultFold && impl_->codePage.IsUtf8()) {
        // The ASCII key written as the text is read: one pass, no growth step by step.
        key.resize(text.size() + 1);
        key[0] = '\0';
        char* out = key.data() + 1;
        unsigned char seen = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            seen |= c;
            out[i] = static_cast<char>(static_cast<unsigned>(c - 'A') < 26u ? c - 'A' + 'a' : c);
        }
        if (seen < 0x80)
            return;
    }
    const std::u16string u = impl_->codePage.ToUtf16(text);
    const auto isAscii = [](const std::u16string& s) {
        return std::all_of(s.begin(), s.end(), [](char16_t c) { return c < 0x80; });
    };
    if (defaultFold && isAscii(u)) {
        asciiKey(u.begin(), u.end());
        return;
    }
    const std::u16string folded = FoldedForm(u, impl_->foldOptions);
    // A few letters fold to ASCII (Kelvin sign, long s, sharp s, the Latin ligatures): such a text
    // equals the ASCII text of its folded form when the collator finds the two equal, and then takes
    // that text's key.
    if (defaultFold && isAscii(folded) &&
        ucol_strcoll(impl_->collator, reinterpret_cast<const UChar*>(u.data()), static_cast<int32_t>(u.size()),
                     reinterpret_cast<const UChar*>(folded.data()),
                     static_cast<int32_t>(folded.size())) == UCOL_EQUAL) {
        asciiKey(folded.begin(), folded.end());
        return;
    }
    // Otherwise the collation key (which ends with its only zero byte), then the folded form's code
    // units: two keys are equal exactly when both parts are.
    const auto* src = reinterpret_cast<const UChar*>(u.data());
    const auto len = static_cast<int32_t>(u.size());
    uint8_t buffer[512];
    const int32_t need = ucol_getSortKey(impl_->collator, src, len, buffer, static_cast<int32_t>(sizeof buffer));
    key.assign(1, '\1');
    if (need <= 0)
        return;
    key.resize(1 + static_cast<std::size_t>(need) + folded.size() * 2);
    if (need <= static_cast<int32_t>(sizeof buffer))
        std::memcpy(key.data() + 1, buffer, static_cast<std::size_t>(need));
    else
        ucol_getSortKey(impl_->collator, src, len, reinterpret_cast<uint8_t*>(key.data() + 1), need);
    std::memcpy(key.data() + 1 + need, folded.data(), folded.size() * 2);
}

} // namespace tw
