#include "search/profile/SiteProfile.hpp"

#include "ini/IniFile.hpp"
#include "text/Error.hpp"
#include "text/TextFile.hpp"

#include <system_error>

namespace tw {

namespace {

const std::string kEmpty;

// Numbered rule keys are decimal texts without signs or leading zeros: "0" ... "9", "10" ...
std::optional<long long> RuleKeyIndex(const std::string& key) {
    if (key.empty() || key.size() > 10 || (key.size() > 1 && key[0] == '0'))
        return std::nullopt;
    long long value = 0;
    for (char c : key) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The rule list of 'section': rulsnum rules, rule i the value of key i. Only the keys the file
// holds are looked at, so the cost follows the file, not rulsnum.
std::optional<RuleList> ReadRules(const IniFile& ini, std::string_view section) {
    const int count = ini.ReadInteger(section, "rulsnum", 1);
    if (count < 1)
        return std::nullopt;
    std::map<long long, std::string> stored;
    for (auto& [key, value] : ini.Entries(section)) {
        if (auto i = RuleKeyIndex(key); i && *i < count)
            stored.emplace(*i, std::move(value));
    }
    return RuleList(count, std::move(stored));
}

SiteOptions ReadOptions(const IniFile& ini) {
    SiteOptions options;
    options.Https = ini.ReadInteger("options", "https", 0);
    if (auto charset = ini.Find("options", "pagecharset"); charset && !charset->empty())
        options.PageCharset = *charset;
    options.UserAgent = ini.ReadString("options", "useragent", "");
    options.BreakTags = ini.ReadInteger("options", "breaktags", 0);
    options.AnyLine = ini.ReadInteger("options", "anyline", 0);
    options.Lenient = ini.ReadInteger("options", "lenient", 0);
    options.Jitter = ini.ReadInteger("options", "jitter", 0);
    options.Backoff = ini.ReadInteger("options", "backoff", 0);
    options.Compress = ini.ReadInteger("options", "compress", 0);
    options.Conditional = ini.ReadInteger("options", "conditional", 0);
    options.Json = ini.Find("options", "json");
    options.JsonStart = ini.ReadString("options", "jsonstart", "");
    options.EndAtStart = ini.ReadInteger("options", "endatstart", 0);
    options.Entities = ini.ReadInteger("options", "entities", 0);
    options.Pages = ini.ReadInteger("options", "pages", 0);
    options.PageFirst = ini.ReadInteger("options", "pagefirst", 1);
    options.PageStep = ini.ReadInteger("options", "pagestep", 1);
    options.FreeTitle = ini.ReadInteger("options", "freetitle", 0);
    options.UrlCharset = ini.ReadString("options", "urlcharset", "");
    options.Proxy = ini.ReadString("options", "proxy", "");
    return options;
}

AlertOptions ReadAlerts(const IniFile& ini) {
    AlertOptions alerts;
    alerts.NewOnly = ini.ReadInteger("alerts", "newonly", 0);
    alerts.NotifyUrl = ini.ReadString("alerts", "notifyurl", "");
    alerts.NotifyBody = ini.ReadString("alerts", "notifybody", "");
    alerts.NotifyType = ini.ReadString("alerts", "notifytype", "");
    return alerts;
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
    loaded.TitleColumn = ini.ReadInteger("datevalidcol", "validtitlecol", 0);
    loaded.UrlColumn = ini.ReadInteger("datevalidcol", "excludeurlcol", 0);
    loaded.PhoneColumn = ini.ReadInteger("datevalidcol", "excludetelephonecol", 0);
    loaded.StartKey = codePage.ToUtf16(ini.ReadString("blockset", "startkey", ""));
    loaded.EndKey = codePage.ToUtf16(ini.ReadString("blockset", "endkey", ""));
    loaded.DataUrl = codePage.ToUtf16(ini.ReadString("blockset", "dataurl", ""));
    loaded.RuleFormat = codePage.ToUtf16(ini.ReadString("columsrules", "ruleformat", ""));
    loaded.ColumnRules = ReadRules(ini, "columsrules");
    loaded.ValueReplaceRules = ReadRules(ini, "colsvaluereplace");
    loaded.ExcludeRuleFormat = codePage.ToUtf16(ini.ReadString("dataexclude", "ruleformat", ""));
    loaded.ExcludeRules = ReadRules(ini, "dataexclude");
    loaded.Options = ReadOptions(ini);
    loaded.Alerts = ReadAlerts(ini);
    return loaded;
}

} // namespace tw
