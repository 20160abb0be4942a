#pragma once
// Case-ignoring locale collation (ICU). Two texts are the same when they are equal with letter case
// ignored and nothing else: the locale's collator finds them equal ignoring case (accents count),
// and their case-folded forms agree, so full-width and ASCII forms, hiragana and katakana, and
// texts that differ by a control character or a soft hyphen stay different. SortKey gives a byte
// key that is equal exactly then, so keys can live in ordinary ordered or hashed sets.
#include "text/CodePage.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace tw {

class Collation {
public:
    // 'locale' is an ICU or POSIX locale name ("zh_CN", "zh_CN.UTF-8", "C"); empty means ICU's
    // default locale. Throws Error when ICU cannot open a collator.
    explicit Collation(const std::string& locale, CodePage codePage);
    // The collation of the current LC_COLLATE locale.
    static Collation FromLocale(CodePage codePage);
    ~Collation();
    Collation(Collation&&) noexcept;
    Collation& operator=(Collation&&) noexcept;
    // The same collation, in the code page 'codePage' (the same page's ForAnotherThread), for use on
    // another thread beside this one.
    Collation ForAnotherThread(CodePage codePage) const;

    // <0, 0 or >0 as 'a' sorts before, equal to or after 'b' (texts in the code page).
    int Compare(std::string_view a, std::string_view b) const;
    std::string SortKey(std::string_view text) const;
    // The same key into 'key' (its former contents replaced), so that a caller can keep one
    // buffer for many keys.
    void SortKey(std::string_view text, std::string& key) const;

private:
    struct Impl;
    explicit Collation(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace tw
