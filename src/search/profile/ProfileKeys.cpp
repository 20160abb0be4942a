/*
 * Ties each profile key, by section and name, to a typed accessor for its field in one constant
 * table, and answers lookups in it. ReadSiteProfile walks the rows through ProfileKeys and lets
 * each row's kind decide how the text is converted, while FindProfileKey searches the same rows
 * for a single key. RuleKeyIndex is the shared reading of numbered keys: ReadRules stores rules by
 * it and FindProfileKey recognises them by it, so both agree on which keys are rules.
 */
#include "search/profile/ProfileKeys.hpp"
#include "text/Text.hpp"

#include <algorithm>
#include <array>

namespace tw {

namespace {

// clang-format off
// The field 'member' of a SiteProfile, as a function the table can hold.
#define TW_FIELD(member) [](SiteProfile& p) -> auto& { return p.member; }

// Each accessor returns a reference to the member's exact type, and a lambda without captures
// converts to the plain function pointer its kind holds, so pairing a kind with a field of another
// type does not compile. Rows of one section need not stand together, since every row carries its
// section and a lookup goes through the whole table.
constexpr std::array kKeys{
    //         section             name                   kind
    ProfileKey{"datevalidcol",     "validtitlecol",       NumberKey{TW_FIELD(TitleColumn)}},
    ProfileKey{"datevalidcol",     "excludeurlcol",       NumberKey{TW_FIELD(UrlColumn)}},
    ProfileKey{"datevalidcol",     "excludetelephonecol", NumberKey{TW_FIELD(PhoneColumn)}},
    ProfileKey{"datevalidcol",     "validdatecol",        OptionalNumberKey{TW_FIELD(DateColumn)}},
    ProfileKey{"blockset",         "startkey",            ProfileTextKey{TW_FIELD(StartKey)}},
    ProfileKey{"blockset",         "endkey",              ProfileTextKey{TW_FIELD(EndKey)}},
    ProfileKey{"blockset",         "dataurl",             ProfileTextKey{TW_FIELD(DataUrl)}},
    ProfileKey{"columsrules",      "ruleformat",          ProfileTextKey{TW_FIELD(RuleFormat)}},
    ProfileKey{"columsrules",      "rulsnum",             RuleListKey{TW_FIELD(ColumnRules)}},
    // split by [columsrules] ruleformat
    ProfileKey{"colsvaluereplace", "rulsnum",             RuleListKey{TW_FIELD(ValueReplaceRules)}},
    ProfileKey{"dataexclude",      "ruleformat",          ProfileTextKey{TW_FIELD(ExcludeRuleFormat)}},
    ProfileKey{"dataexclude",      "rulsnum",             RuleListKey{TW_FIELD(ExcludeRules)}},
    ProfileKey{"options",          "https",               NumberKey{TW_FIELD(Options.Https)}},
    ProfileKey{"options",          "pagecharset",         TextKey{TW_FIELD(Options.PageCharset)}},
    ProfileKey{"options",          "useragent",           TextKey{TW_FIELD(Options.UserAgent)}},
    ProfileKey{"options",          "breaktags",           NumberKey{TW_FIELD(Options.BreakTags)}},
    ProfileKey{"options",          "anyline",             NumberKey{TW_FIELD(Options.AnyLine)}},
    ProfileKey{"options",          "lenient",             NumberKey{TW_FIELD(Options.Lenient)}},
    ProfileKey{"options",          "jitter",              NumberKey{TW_FIELD(Options.Jitter)}},
    ProfileKey{"options",          "backoff",             NumberKey{TW_FIELD(Options.Backoff)}},
    ProfileKey{"options",          "compress",            NumberKey{TW_FIELD(Options.Compress)}},
    ProfileKey{"options",          "conditional",         NumberKey{TW_FIELD(Options.Conditional)}},
    ProfileKey{"options",          "json",                OptionalTextKey{TW_FIELD(Options.Json)}},
    ProfileKey{"options",          "jsonstart",           TextKey{TW_FIELD(Options.JsonStart)}},
    ProfileKey{"options",          "endatstart",          NumberKey{TW_FIELD(Options.EndAtStart)}},
    ProfileKey{"options",          "entities",            NumberKey{TW_FIELD(Options.Entities)}},
    ProfileKey{"options",          "pages",               NumberKey{TW_FIELD(Options.Pages)}},
    ProfileKey{"options",          "pagefirst",           NumberKey{TW_FIELD(Options.PageFirst)}},
    ProfileKey{"options",          "pagestep",            NumberKey{TW_FIELD(Options.PageStep)}},
    ProfileKey{"options",          "pagenext",            ProfileTextKey{TW_FIELD(Options.PageNext)}},
    ProfileKey{"options",          "nexturl",             ProfileTextKey{TW_FIELD(Options.NextUrl)}},
    ProfileKey{"options",          "dateformat",          ProfileTextKey{TW_FIELD(Options.DateFormat)}},
    ProfileKey{"options",          "freetitle",           NumberKey{TW_FIELD(Options.FreeTitle)}},
    ProfileKey{"options",          "urlcharset",          TextKey{TW_FIELD(Options.UrlCharset)}},
    ProfileKey{"options",          "browser",             NumberKey{TW_FIELD(Options.Browser)}},
    ProfileKey{"options",          "browserpath",         TextKey{TW_FIELD(Options.BrowserPath)}},
    ProfileKey{"options",          "browserwait",         NumberKey{TW_FIELD(Options.BrowserWait)}},
    ProfileKey{"options",          "proxy",               TextKey{TW_FIELD(Options.Proxy)}},
    ProfileKey{"options",          "phonedigits",         NumberKey{TW_FIELD(Options.PhoneDigits)}},
    ProfileKey{"options",          "absolutelinks",       NumberKey{TW_FIELD(Options.AbsoluteLinks)}},
    ProfileKey{"options",          "detail",              NumberKey{TW_FIELD(Options.Detail)}},
    ProfileKey{"options",          "detailmax",           NumberKey{TW_FIELD(Options.DetailMax)}},
    ProfileKey{"detailrules",      "",                    FreeKeysKey{TW_FIELD(DetailRules)}},
    ProfileKey{"options",          "warmup",              TextKey{TW_FIELD(Options.WarmUp)}},
    ProfileKey{"options",          "postbody",            TextKey{TW_FIELD(Options.PostBody)}},
    ProfileKey{"options",          "posttype",            TextKey{TW_FIELD(Options.PostType)}},
    ProfileKey{"headers",          "",                    FreeKeysKey{TW_FIELD(Options.Headers)}},
    ProfileKey{"alerts",           "newonly",             NumberKey{TW_FIELD(Alerts.NewOnly)}},
    ProfileKey{"alerts",           "notifyurl",           TextKey{TW_FIELD(Alerts.NotifyUrl)}},
    ProfileKey{"alerts",           "notifybody",          TextKey{TW_FIELD(Alerts.NotifyBody)}},
    ProfileKey{"alerts",           "notifytype",          TextKey{TW_FIELD(Alerts.NotifyType)}},
    ProfileKey{"alerts",           "heartbeat",           NumberKey{TW_FIELD(Alerts.Heartbeat)}},
};
// clang-format on

#undef TW_FIELD

} // namespace

// Accepts one spelling per index, so "7" and "07" cannot both claim rule 7. The list's count plays
// no part here: ReadRules drops an index at or above it.
std::optional<long long> RuleKeyIndex(std::string_view key) {
    // At most ten digits keep the value at or below 9999999999, which long long holds, so the loop
    // needs no overflow test. The zero test applies only to longer keys, which lets "0" itself
    // through.
    if (key.empty() || key.size() > 10 || (key.size() > 1 && key[0] == '0'))
        return std::nullopt;
    long long value = 0;
    for (char c : key) {
        // Signs and blanks end here too, so "-1" and "+1" name no rule.
        if (c < '0' || c > '9')
            return std::nullopt;
        // For "42": 0 * 10 + 4 = 4, then 4 * 10 + 2 = 42.
        value = value * 10 + (c - '0');
    }
    return value;
}

// The span views the constant array, so it stays valid for the whole run.
std::span<const ProfileKey> ProfileKeys() {
    return kKeys;
}

// The first matching row wins, and the pointer leads into the constant table, so the caller never
// frees it.
const ProfileKey* FindProfileKey(std::string_view section, std::string_view key) {
    for (const ProfileKey& row : kKeys) {
        if (!SameAsciiCaseless(row.Section, section))
            continue;
        // A numbered key gives the row of its section's count: "3" in [columsrules] finds the
        // rulsnum row, "03" finds nothing, and "3" in [options] finds nothing because no row there
        // is a rule list. The optional is tested, not the number in it, so key "0" matches as
        // well. An index past the count still matches.
        if (std::holds_alternative<FreeKeysKey>(row.Kind) || SameAsciiCaseless(row.Name, key) ||
            (std::holds_alternative<RuleListKey>(row.Kind) && RuleKeyIndex(key)))
            return &row;
    }
    return nullptr;
}

} // namespace tw
