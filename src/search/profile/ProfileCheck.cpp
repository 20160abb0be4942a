#include "search/profile/ProfileCheck.hpp"

#include "search/page/ChildProcess.hpp"
#include "search/page/PageRequest.hpp"

#include "alerts/Push.hpp"
#include "pattern/Pattern.hpp"
#include "search/profile/ProfileKeys.hpp"
#include "text/Error.hpp"
#include "text/Text.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <variant>

namespace tw {

namespace {

constexpr std::size_t kMaxMissingListed = 10; // missing rule numbers named in one finding

// "[TITLE], [COUNT] and [TEXT]"
std::string PlaceholderList() {
    std::string list;
    for (std::size_t i = 0; i < kPushPlaceholders.size(); ++i) {
        if (i > 0)
            list += i + 1 == kPushPlaceholders.size() ? " and " : ", ";
        list += kPushPlaceholders[i];
    }
    return list;
}

std::string SectionName(std::string_view section) {
    std::string name(1, '[');
    name.append(section);
    name += ']';
    return name;
}

class Checker {
public:
    Checker(const SiteProfile& profile, const IniFile& ini, const CodePage& codePage)
        : profile_(profile), ini_(ini), codePage_(codePage) {}

    std::vector<ProfileFinding> Run() {
        const std::string ruleFormat = codePage_.FromUtf16(profile_.RuleFormat);
        const std::string excludeFormat = codePage_.FromUtf16(profile_.ExcludeRuleFormat);
        columnCount_ = profile_.ColumnRules ? profile_.ColumnRules->Count() : 0;
        CheckBlockKeys();
        if (profile_.ColumnRules || profile_.ValueReplaceRules) {
            if (Compiles("columsrules", ruleFormat)) {
                if (profile_.ColumnRules)
                    CheckRules("columsrules", *profile_.ColumnRules, ruleFormat, &Checker::CheckColumnRule);
                if (profile_.ValueReplaceRules)
                    CheckRules("colsvaluereplace", *profile_.ValueReplaceRules, ruleFormat, &Checker::CheckReplaceRule);
            }
        }
        CheckColumnKey("validtitlecol", profile_.TitleColumn);
        CheckColumnKey("excludeurlcol", profile_.UrlColumn);
        CheckColumnKey("excludetelephonecol", profile_.PhoneColumn);
        if (profile_.DateColumn)
            CheckColumnKey("validdatecol", *profile_.DateColumn);
        if (profile_.ExcludeRules && Compiles("dataexclude", excludeFormat))
            CheckRules("dataexclude", *profile_.ExcludeRules, excludeFormat, &Checker::CheckExcludeRule);
        CheckOptions();
        CheckDetail(ruleFormat);
        CheckPageOptions();
        CheckBrowserOptions();
        CheckRequestDetails();
        CheckAlerts();
        return std::move(findings_);
    }

private:
    using RuleCheck = void (Checker::*)(const std::string& place, pattern::Matcher& format, bool splitsAtBar);

    void Add(std::string place, std::string text) { findings_.push_back({std::move(place), std::move(text)}); }

    void CheckBlockKeys() {
        if (profile_.Options.Json)
            return; // each listing of a JSON page is one block, whatever the keys say
        if (profile_.StartKey.empty())
            Add("[blockset] startkey", "empty: no block ever begins");
        if (profile_.EndKey.empty())
            Add("[blockset] endkey", "empty: no block ever ends");
    }

    // The section's rule format: false, with a finding, when it is empty or does not compile.
    bool Compiles(const char* section, const std::string& format) {
        try {
            pattern::Compile(format);
            return true;
        } catch (const Error& e) {
            Add(SectionName(section) + " ruleformat",
                format.empty() ? "the rule format is empty: every rule fails, and the search ends with \"" +
                                     std::string(e.what()) + "\""
                               : "the rule format does not compile: " + std::string(e.what()) + "; every rule fails");
            return false;
        }
    }

    void CheckRules(const char* section, const RuleList& rules, const std::string& ruleFormat, RuleCheck check) {
        const std::string name = SectionName(section);
        const auto& stored = rules.Stored();
        if (static_cast<long long>(stored.size()) < rules.Count()) {
            std::string missing;
            std::size_t listed = 0;
            for (long long i = 0; i < rules.Count() && listed <= kMaxMissingListed; ++i) {
                if (stored.count(i))
                    continue;
                missing += listed == kMaxMissingListed ? ", …" : (listed ? ", " : "") + std::to_string(i);
                ++listed;
            }
            const std::size_t count = static_cast<std::size_t>(rules.Count()) - stored.size();
            Add(name + " rulsnum", std::to_string(rules.Count()) + ", but the section holds no rule" +
                                       (count == 1 ? " " : "s ") + missing +
                                       ": a missing rule is an empty line, which ends the search");
        }
        pattern::Matcher format;
        format.SetExpression(ruleFormat);
        const bool splitsAtBar = ruleFormat.find("\\|") != std::string::npos;
        for (const auto& [index, line] : stored) {
            const std::string place = name + " rule " + std::to_string(index);
            if (!format.Exec(line)) {
                Add(place, "the rule format does not split this line");
                continue;
            }
            (this->*check)(place, format, splitsAtBar);
        }
    }

    // An index of the rule as a number; a finding when it is not one.
    std::optional<int> Index(const std::string& place, std::string_view text, const char* what) {
        const auto value = TryStrToInt(text);
        if (!value)
            Add(place, std::string(what) + " '" + std::string(text) + "' is not a number");
        return value;
    }

    void Pattern(const std::string& place, std::string_view text, const char* what, bool splitsAtBar) {
        try {
            pattern::Compile(text);
        } catch (const Error& e) {
            Add(place, text.empty() ? std::string(what) + " is empty: the search ends with \"" + e.what() + "\""
                                    : std::string(what) + " does not compile: " + e.what());
            return;
        }
        if (splitsAtBar && text.find('|') != std::string_view::npos)
            Add(place, std::string(what) + " '" + std::string(text) +
                           "' holds '|', where the rule format splits: choose a separator the patterns do not need");
    }

    void CheckColumnRule(const std::string& place, pattern::Matcher& format, bool splitsAtBar) {
        const std::string_view line = format.Match(ColumnRuleGroups::Line);
        if (line == "*") {
            if (!profile_.Options.AnyLine)
                Add(place, "the line index '*' needs anyline=1 in [options]");
        } else if (const auto n = Index(place, line, "the line index"); n && *n < 0) {
            Add(place, "the line index " + std::to_string(*n) + " is negative");
        }
        if (!format.Match(ColumnRuleGroups::LinePattern).empty())
            Pattern(place, format.Match(ColumnRuleGroups::LinePattern), "the line pattern", splitsAtBar);
    }

    void CheckReplaceRule(const std::string& place, pattern::Matcher& format, bool splitsAtBar) {
        if (const auto c = Index(place, format.Match(ReplaceRuleGroups::Column), "the column index"))
            CheckColumn(place, "the column index", *c);
        // A '|' inside the pattern splits the line before the pattern ends.
        const std::string_view line = format.Match(0);
        if (splitsAtBar && std::count(line.begin(), line.end(), '|') > 2) {
            Add(place, "the pattern holds '|', where the rule format splits: it is read as '" +
                           std::string(format.Match(ReplaceRuleGroups::Pattern)) + "' with the replacement '" +
                           std::string(format.Match(ReplaceRuleGroups::Replacement)) +
                           "'; choose a separator the patterns do not need");
            return;
        }
        Pattern(place, format.Match(ReplaceRuleGroups::Pattern), "the pattern", splitsAtBar);
    }

    void CheckExcludeRule(const std::string& place, pattern::Matcher& format, bool) {
        if (const auto c = Index(place, format.Match(ExcludeRuleGroups::Column), "the column index"))
            CheckColumn(place, "the column index", *c);
    }

    void CheckColumn(const std::string& place, const std::string& what, long long column) {
        if (column < 0 || column >= columnCount_)
            Add(place, (what.empty() ? "" : what + " ") + std::to_string(column) + " is outside the " +
                           std::to_string(columnCount_) + " columns the column rules make");
    }

    void CheckColumnKey(const char* key, int column) {
        CheckColumn("[datevalidcol] " + std::string(key), "the column", column);
    }

    // Every key of 'section', one the program added after its first design, is one it knows and a
    // number where it takes one; 'check' is called with the others. (The first design's sections
    // may hold other keys of older profiles.)
    template <typename Check> void CheckKnownKeys(std::string_view section, Check&& check) {
        for (const auto& [key, value] : ini_.Entries(section)) {
            const std::string place = SectionName(section) + " " + key;
            const ProfileKey* known = FindProfileKey(section, key);
            const auto* number = known ? std::get_if<NumberKey>(&known->Kind) : nullptr;
            if (!known) {
                Add(place, "unknown key" + UnknownKeyHint(section, key));
            } else if (number && !TryStrToInt(value)) {
                SiteProfile defaults;
                const int taken = number->Field(defaults);
                Add(place,
                    "'" + value + "' is not a number; " +
                        (taken == 0 ? std::string("the switch stays off") : std::to_string(taken) + " is taken"));
            } else {
                check(place, key, value);
            }
        }
    }

    // Where a key that profiles of guarded sites are often given belongs.
    static std::string UnknownKeyHint(std::string_view section, std::string_view key) {
        if (section != "options")
            return {};
        if (key == "cookie" || key == "cookies")
            return " (the cookies a site sets are sent by themselves: [options] warmup fetches the page that sets "
                   "them)";
        for (const char* header : {"header", "headers", "referer", "origin", "x-requested-with"})
            if (key == header)
                return " (request headers go in the section [headers], one per line, as Referer=https://SITE/)";
        return {};
    }

    void CheckOptions() {
        CheckKnownKeys("options", [this](const std::string& place, const std::string& key, const std::string& value) {
            if (key == "json" && !value.empty() &&
                (value.front() == '.' || value.back() == '.' || value.find("..") != std::string::npos))
                Add(place, "the path '" + value + "' has an empty part: name each key, as in data.items");
            else if (key == "jsonstart" && !profile_.Options.Json)
                Add(place, "has no effect without json");
            else if (key == "breaktags" && profile_.Options.Json && profile_.Options.BreakTags)
                Add(place, "has no effect with json: a JSON page is cut into its listings instead");
            else if (key == "pagecharset" && !value.empty() && value != "auto")
                CheckCharset(place, value);
        });
    }

    // The listings' own pages: the switch and its rules go together; each rule is a column rule
    // (its line index counting the listing page's lines, "*" allowed) whose key is a column.
    void CheckDetail(const std::string& ruleFormat) {
        const auto& rules = profile_.DetailRules;
        if (profile_.Options.Detail && rules.empty())
            Add("[options] detail", "set, but [detailrules] holds no rule: no listing page is fetched");
        if (!profile_.Options.Detail && !rules.empty())
            Add("[detailrules]", "holds rules, but [options] detail is not set: no listing page is fetched");
        if (profile_.Options.Detail && profile_.Options.DetailMax < 1)
            Add("[options] detailmax", std::to_string(profile_.Options.DetailMax) + ": no listing page is fetched");
        if (rules.empty())
            return;
        try {
            pattern::Compile(ruleFormat);
        } catch (const Error&) {
            if (!profile_.ColumnRules && !profile_.ValueReplaceRules)
                Compiles("columsrules", ruleFormat); // else said once already
            return;
        }
        pattern::Matcher format;
        format.SetExpression(ruleFormat);
        const bool splitsAtBar = ruleFormat.find("\\|") != std::string::npos;
        for (const auto& [key, line] : rules) {
            const std::string place = "[detailrules] rule " + key;
            if (const auto column = RuleKeyIndex(key))
                CheckColumn(place, "the column", *column);
            else
                Add(place, "the key '" + key + "' is not a column number");
            if (!format.Exec(line)) {
                Add(place, "the rule format does not split this line");
                continue;
            }
            if (const std::string_view index = format.Match(ColumnRuleGroups::Line); index != "*") {
                if (const auto n = Index(place, index, "the line index"); n && *n < 0)
                    Add(place, "the line index " + std::to_string(*n) + " is negative");
            }
            if (!format.Match(ColumnRuleGroups::LinePattern).empty())
                Pattern(place, format.Match(ColumnRuleGroups::LinePattern), "the line pattern", splitsAtBar);
        }
    }

    void CheckCharset(const std::string& place, const std::string& name) {
        try {
            CodePage::Named(name);
        } catch (const Error&) {
            Add(place, "unknown character set '" + name + "'");
        }
    }

    // Several pages and encoded addresses: what the values mean together with the address.
    void CheckPageOptions() {
        const SiteOptions& options = profile_.Options;
        const bool pageInAddress = profile_.DataUrl.find(u"[PAGE]") != std::u16string::npos;
        if (options.Pages > 0 && !pageInAddress && options.PageNext.empty())
            Add("[options] pages", std::to_string(options.Pages) +
                                       ", but [blockset] dataurl holds no [PAGE]: every page has the same address, "
                                       "so only the first is read");
        if (options.Pages <= 0 && pageInAddress)
            Add("[blockset] dataurl", "holds [PAGE], but [options] pages is not set: the address keeps [PAGE] as "
                                      "written");
        if (options.Pages > 1 && options.PageStep == 0)
            Add("[options] pagestep", "0: every page has the number of the first");
        if (!options.UrlCharset.empty())
            CheckCharset("[options] urlcharset", options.UrlCharset);
        CheckNextPage();
        const bool dateInAddress =
            profile_.DataUrl.find(u"[DATE]") != std::u16string::npos ||
            (!options.PageNext.empty() && options.NextUrl.find(u"[DATE]") != std::u16string::npos);
        if (!options.DateFormat.empty() && !dateInAddress)
            Add("[options] dateformat", "set, but no page address holds [DATE]: it does nothing");
    }

    // Cursor pages: the token's place, the next address, and the most pages.
    void CheckNextPage() {
        const SiteOptions& options = profile_.Options;
        if (options.PageNext.empty()) {
            if (!options.NextUrl.empty())
                Add("[options] nexturl", "set, but [options] pagenext is not: it does nothing");
            return;
        }
        const std::string place = "[options] pagenext";
        const std::string next = codePage_.FromUtf16(options.PageNext);
        if (options.Json) {
            if (!options.JsonStart.empty())
                Add(place, "with json reads the whole page as JSON and does not go with jsonstart: the search ends "
                           "with an error");
            else if (next.front() == '.' || next.back() == '.' || next.find("..") != std::string::npos)
                Add(place, "the path '" + next + "' has an empty part: name each key, as in data.next_cursor");
        } else {
            try {
                if (pattern::GroupCount(*pattern::Compile(next)) < 1)
                    Add(place, "the pattern has no group ( ): group 1 is the next page's token");
            } catch (const Error& e) {
                Add(place, std::string("the pattern does not compile: ") + e.what());
            }
        }
        if (options.Pages <= 1)
            Add(place, "set, but [options] pages is " + std::to_string(options.Pages) +
                           ": the most pages read per destination, so no next page is read");
        const std::string nextUrl = codePage_.FromUtf16(options.NextUrl);
        if (!TrimView(nextUrl).empty() && nextUrl.find("[NEXT]") == std::string::npos)
            Add("[options] nexturl", "holds no [NEXT]: every later page has the same address, so only the first two "
                                     "are read");
    }

    // Pages a browser draws: what does not apply to them, and the sandbox.
    void CheckBrowserOptions() {
        const SiteOptions& options = profile_.Options;
        if (!options.Browser) {
            for (const char* key : {"browserpath", "browserwait"})
                if (ini_.Find("options", key))
                    Add(std::string("[options] ") + key, "set, but [options] browser is not: it does nothing");
            return;
        }
        const std::pair<const char*, bool> unused[] = {{"compress", options.Compress != 0},
                                                       {"conditional", options.Conditional != 0},
                                                       {"warmup", !options.WarmUp.empty()},
                                                       {"postbody", !options.PostBody.empty()}};
        for (const auto& [key, set] : unused)
            if (set)
                Add(std::string("[options] ") + key,
                    "does not apply with [options] browser: the browser fetches the page itself");
        if (!options.Headers.empty())
            Add("[headers]", "does not apply with [options] browser: the browser sends its own headers");
        const std::string charset = SqueezedLower(options.PageCharset);
        if (charset != "utf8" && charset != "auto")
            Add("[options] pagecharset", "'" + options.PageCharset +
                                             "' with [options] browser: the browser writes its document in UTF-8, "
                                             "so keep utf-8 or auto");
        if (options.Proxy.find('@') != std::string::npos)
            Add("[options] proxy", "holds credentials, which the browser is not given: a proxy that asks for them "
                                   "refuses the browser's requests");
        if (options.BrowserWait < 1)
            Add("[options] browserwait", std::to_string(options.BrowserWait) + ": a page gets at least 1 second");
        if (RunsAsAdministrator())
            Add("[options] browser", "this program runs as the administrator (root), so the browser runs without its "
                                     "sandbox (it refuses to start with it there)");
    }

    // The profile's own headers, the warm-up page and the POST body.
    void CheckRequestDetails() {
        const SiteOptions& options = profile_.Options;
        for (const auto& [name, value] : options.Headers)
            if (const std::string problem = HeaderProblem(name, value, options); !problem.empty())
                Add("[headers] " + name, problem + ": no page is fetched until it goes");
        if (!options.WarmUp.empty() && !IsWebAddress(options.WarmUp))
            Add("[options] warmup", "'" + options.WarmUp + "' is no http:// or https:// address");
        if (options.PostBody.empty() && ini_.Find("options", "posttype"))
            Add("[options] posttype", "set, but postbody is not: the page request is a GET, which has no type");
    }

    static bool IsWebAddress(std::string_view text) {
        const std::string_view url = TrimView(text);
        const auto startsWith = [&](std::string_view head) {
            return url.size() >= head.size() && std::equal(head.begin(), head.end(), url.begin(), [](char a, char b) {
                       return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
                   });
        };
        return startsWith("http://") || startsWith("https://");
    }

    static std::string SqueezedLower(std::string_view name) {
        std::string out;
        for (char c : name)
            if (c != '-' && c != '_')
                out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        return out;
    }

    void CheckAlerts() {
        CheckKnownKeys("alerts", [this](const std::string& place, const std::string& key, const std::string& value) {
            if (key == "notifyurl" || key == "notifybody")
                CheckPlaceholders(place, value);
        });
        const AlertOptions& alerts = profile_.Alerts;
        const std::string_view url = TrimView(alerts.NotifyUrl);
        if (!url.empty() && !IsWebAddress(url))
            Add("[alerts] notifyurl", "'" + alerts.NotifyUrl + "' is no http:// or https:// address: no push is sent");
        if (url.empty() && !alerts.NotifyBody.empty())
            Add("[alerts] notifybody", "set, but notifyurl is empty: no push is sent");
        if (url.empty() && alerts.Heartbeat > 0)
            Add("[alerts] heartbeat", "set, but notifyurl is empty: the heartbeat is a push, none is sent");
        if (alerts.NotifyBody.empty() && !alerts.NotifyType.empty())
            Add("[alerts] notifytype", "set, but notifybody is empty: the push is a GET, which has no type");
    }

    // A "[NAME]" in a push template that is none of the placeholders is sent as written.
    void CheckPlaceholders(const std::string& place, std::string_view text) {
        for (std::size_t open = text.find('['); open != std::string_view::npos; open = text.find('[', open + 1)) {
            std::size_t end = open + 1;
            while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
                ++end;
            if (end == open + 1 || end >= text.size() || text[end] != ']')
                continue;
            const std::string_view name = text.substr(open, end + 1 - open);
            if (std::find(kPushPlaceholders.begin(), kPushPlaceholders.end(), name) == kPushPlaceholders.end())
                Add(place, "unknown placeholder '" + std::string(name) + "' (the placeholders are " +
                               PlaceholderList() + "): it is sent as written");
        }
    }

    const SiteProfile& profile_;
    const IniFile& ini_;
    const CodePage& codePage_;
    long long columnCount_ = 0;
    std::vector<ProfileFinding> findings_;
};

} // namespace

std::vector<ProfileFinding> CheckSiteProfile(const SiteProfile& profile, const IniFile& ini, const CodePage& codePage) {
    return Checker(profile, ini, codePage).Run();
}

} // namespace tw
