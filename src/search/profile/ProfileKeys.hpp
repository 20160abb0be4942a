#pragma once
// The keys of the site profile, one row each: its section, its name, what it holds and the field of
// SiteProfile it fills. A key's default is its field's value in a SiteProfile as made (SiteProfile.hpp
// says each once); a missing key leaves it. The reader (SiteProfile.cpp) fills a profile from this table
// and the checker (ProfileCheck.cpp) knows a key by it, so a key is added with one row and the
// checker never calls a key the reader knows unknown. Tested by SiteProfileTest.cpp and
// ProfileCheckTest.cpp.
#include "search/profile/SiteProfile.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tw {

// A whole number, read by the profile's integer rules; an unreadable one leaves the default.
struct NumberKey {
    int& (*Field)(SiteProfile&);
};
// A whole number whose presence means something: where the key is written, its number (an
// unreadable one: 0).
struct OptionalNumberKey {
    std::optional<int>& (*Field)(SiteProfile&);
};
// A text as written; an empty one leaves the default.
struct TextKey {
    std::string& (*Field)(SiteProfile&);
};
// A text in the profile's code page, held as UTF-16.
struct ProfileTextKey {
    std::u16string& (*Field)(SiteProfile&);
};
// A text whose presence means something: the text (an empty one too) where the key is written.
struct OptionalTextKey {
    std::optional<std::string>& (*Field)(SiteProfile&);
};
// A numbered rule list: the row's key holds the count (missing or unreadable: 1; below 1: no
// list), rule i is the value of key "i" of the section.
struct RuleListKey {
    std::optional<RuleList>& (*Field)(SiteProfile&);
};
// A section whose every key is free text, the keys with their names as the file writes them and
// their values, kept in the file's order; the row's name is empty.
struct FreeKeysKey {
    std::vector<std::pair<std::string, std::string>>& (*Field)(SiteProfile&);
};

using KeyKind =
    std::variant<NumberKey, OptionalNumberKey, TextKey, ProfileTextKey, OptionalTextKey, RuleListKey, FreeKeysKey>;

struct ProfileKey {
    std::string_view Section; // lower case, as the file may write it in any case
    std::string_view Name;
    KeyKind Kind;
};

// Every key of the profile, in the order the reader fills them.
std::span<const ProfileKey> ProfileKeys();

// The index a numbered rule key names: decimal texts without signs or leading zeros, "0" ... "9",
// "10" ...; nullopt for any other key.
std::optional<long long> RuleKeyIndex(std::string_view key);

// The row of 'key' in 'section' (a rule list's row for its numbered keys too, a free-key section's
// row for any key), or null. Names match without regard to ASCII letter case, as the file's do.
const ProfileKey* FindProfileKey(std::string_view section, std::string_view key);

} // namespace tw
