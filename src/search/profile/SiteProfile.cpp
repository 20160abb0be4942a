#include "search/profile/SiteProfile.hpp"

#include "ini/IniFile.hpp"
#include "search/profile/ProfileKeys.hpp"
#include "text/Error.hpp"
#include "text/TextFile.hpp"

#include <system_error>
#include <type_traits>
#include <variant>

namespace tw {

namespace {

const std::string kEmpty;

// The rule list of 'section': 'countKey' rules, rule i the value of key i. Only the keys the file
// holds are looked at, so the cost follows the file, not the count.
std::optional<RuleList> ReadRules(const IniFile& ini, std::string_view section, std::string_view countKey) {
    const int count = ini.ReadInteger(section, countKey, 1);
    if (count < 1)
        return std::nullopt;
    std::map<long long, std::string> stored;
    for (auto& [key, value] : ini.Entries(section)) {
        if (auto i = RuleKeyIndex(key); i && *i < count)
            stored.emplace(*i, std::move(value));
    }
    return RuleList(count, std::move(stored));
}

// Fills the field of 'key' in 'profile' from 'ini'; a missing key leaves the field as it is.
void ReadKey(const IniFile& ini, const CodePage& codePage, const ProfileKey& key, SiteProfile& profile) {
    const auto read = [&](const auto& kind) {
        using Kind = std::decay_t<decltype(kind)>;
        auto& field = kind.Field(profile);
        if constexpr (std::is_same_v<Kind, NumberKey>) {
            field = ini.ReadInteger(key.Section, key.Name, field);
        } else if constexpr (std::is_same_v<Kind, OptionalNumberKey>) {
            if (ini.Find(key.Section, key.Name))
                field = ini.ReadInteger(key.Section, key.Name, 0);
        } else if constexpr (std::is_same_v<Kind, TextKey>) {
            if (auto value = ini.Find(key.Section, key.Name); value && !value->empty())
                field = std::move(*value);
        } else if constexpr (std::is_same_v<Kind, ProfileTextKey>) {
            if (const auto value = ini.Find(key.Section, key.Name))
                field = codePage.ToUtf16(*value);
        } else if constexpr (std::is_same_v<Kind, OptionalTextKey>) {
            if (auto value = ini.Find(key.Section, key.Name))
                field = std::move(value);
        } else if constexpr (std::is_same_v<Kind, RuleListKey>) {
            field = ReadRules(ini, key.Section, key.Name);
        } else {
            static_assert(std::is_same_v<Kind, FreeKeysKey>);
            field = ini.EntriesAsWritten(key.Section);
        }
    };
    std::visit(read, key.Kind);
}

} // namespace

const std::string& RuleList::At(long long i) const {
    const auto it = stored_.find(i);
    return it == stored_.end() ? kEmpty : it->second;
}

bool LoadSiteProfile(const std::filesystem::path& path, const CodePage& codePage, SiteProfile& profile) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return false;
    std::string bytes;
    try {
        bytes = ReadFileBytes(path, IniFile::kMaxFileBytes);
    } catch (const Error&) {
        // A profile that exists but cannot be read gives every key its default.
    }
    profile = ReadSiteProfile(std::move(bytes), codePage);
    return true;
}

SiteProfile ReadSiteProfile(std::string bytes, const CodePage& codePage) {
    const IniFile ini = IniFile::Parse(DecodeLocalText(std::move(bytes), codePage));
    SiteProfile loaded;
    for (const ProfileKey& key : ProfileKeys())
        ReadKey(ini, codePage, key, loaded);
    return loaded;
}

} // namespace tw
