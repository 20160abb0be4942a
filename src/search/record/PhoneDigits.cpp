/*
 * Reduces a telephone column to a comparable run of ASCII digits in one pass over its UTF-16 form,
 * then cuts a country code from the front.
 */
#include "search/record/PhoneDigits.hpp"

namespace tw {

namespace {

constexpr char16_t kFullWidthZero = u'０';
constexpr char16_t kFullWidthNine = u'９';

bool IsMask(char16_t c) {
    return c == u'*' || c == u'＊' || c == u'×' || c == u'x' || c == u'X';
}

} // namespace

PhoneKey PhoneDigits(std::string_view phone, const CodePage& codePage) {
    PhoneKey key;
    const std::u16string text = codePage.ToUtf16(phone);
    for (const char16_t c : text) {
        if (IsMask(c)) {
            // Digits gathered so far are overwritten by the whole column, untrimmed.
            key.Text.assign(phone);
            key.Masked = true;
            return key;
        }
        if (c >= u'0' && c <= u'9')
            key.Text += static_cast<char>(c);
        else if (c >= kFullWidthZero && c <= kFullWidthNine)
            key.Text += static_cast<char>('0' + (c - kFullWidthZero));
    }
    for (const std::string_view code : {std::string_view("0086"), std::string_view("86")}) {
        // "8613800138000" has 13 digits, at least 2 + 9, and loses its "86"; "86123456" has 8 and
        // keeps it. At most one code is cut.
        if (key.Text.starts_with(code) && key.Text.size() >= code.size() + kDigitsAfterCountryCode) {
            key.Text.erase(0, code.size());
            break;
        }
    }
    return key;
}

} // namespace tw
