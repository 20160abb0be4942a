/*
 * Inspects a loaded site profile and returns readable findings for settings a search could not
 * use, without running one. A Checker makes a single pass: it takes the number of column rules
 * first, since column indexes are measured against it, then goes through the rule lists, the
 * column keys and the options. The rule lists share one walk, which splits each stored line with
 * its rule format and hands the groups to the check for that list. Faults are gathered rather than
 * thrown, so one bad rule does not hide the next.
 */
#include "search/ProfileCheck.hpp"

#include "pattern/Pattern.hpp"
#include "text/Error.hpp"
#include "text/Text.hpp"

#include <array>

namespace tw {

namespace {

constexpr std::size_t kMaxMissingListed = 10; // missing rule numbers named in one finding

// The [options] keys the program knows, and whether each takes a number.
struct OptionKey {
    const char* Name;
    bool Number;
};
// An option new to the program needs a row here, or CheckOptions reports it as unknown; the
// array's size must grow with it.
constexpr std::array<OptionKey, 14> kOptionKeys{{{"https", true},
                                                 {"pagecharset", false},
                                                 {"useragent", false},
                                                 {"breaktags", true},
                                                 {"anyline", true},
                                                 {"lenient", true},
                                                 {"jitter", true},
                                                 {"backoff", true},
                                                 {"compress", true},
                                                 {"conditional", true},
                                                 {"json", false},
                                                 {"jsonstart", false},
                                                 {"endatstart", true},
                                                 {"entities", true}}};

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

    // Call it once per Checker: the findings are moved out at the end, in the order of the checks
    // below.
    std::vector<ProfileFinding> Run() {
        const std::string ruleFormat = codePage_.FromUtf16(profile_.RuleFormat);
        const std::string excludeFormat = codePage_.FromUtf16(profile_.ExcludeRuleFormat);
        // Set before any check that calls CheckColumn; without column rules it is 0, so every
        // column index checked is reported as outside.
        columnCount_ = profile_.ColumnRules ? profile_.ColumnRules->Count() : 0;
        CheckBlockKeys();
        if (profile_.ColumnRules || profile_.ValueReplaceRules) {
            // Both lists are split with the same format, so a fault in it gives one finding, not
            // one per list. CheckRules relies on this test, because Exec raises an error for a
            // format that does not compile.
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
        if (profile_.ExcludeRules && Compiles("dataexclude", excludeFormat))
            CheckRules("dataexclude", *profile_.ExcludeRules, excludeFormat, &Checker::CheckExcludeRule);
        CheckOptions();
        return std::move(findings_);
    }

private:
    using RuleCheck = void (Checker::*)(const std::string& place, pattern::Matcher& format, bool splitsAtBar);

    void Add(std::string place, std::string text) { findings_.push_back({std::move(place), std::move(text)}); }

    void CheckBlockKeys() {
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
            Add(SectionName(section) + " ruleformat", std::string(e.what()) + "; every rule fails");
            return false;
        }
    }

    // Reports gaps in the numbering first, then runs 'check' on each stored line that the format
    // splits. The format must have passed Compiles.
    void CheckRules(const char* section, const RuleList& rules, const std::string& ruleFormat, RuleCheck check) {
        const std::string name = SectionName(section);
        const auto& stored = rules.Stored();
        if (static_cast<long long>(stored.size()) < rules.Count()) {
            std::string missing;
            std::size_t listed = 0;
            // The bound is '<=' so that an eleventh gap still enters the loop and adds the
            // ellipsis: with Count() 15 and nothing stored, 0 to 9 are named, then ', …' follows
            // and 'listed' ends at 11.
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
        // The text looked for is a backslash and a bar, the escaped form with which a format
        // matches a literal '|' between a rule's parts.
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

    // Group 1 as a number; a finding when it is not one.
    std::optional<int> Index(const std::string& place, std::string_view text, const char* what) {
        const auto value = TryStrToInt(text);
        if (!value)
            Add(place, std::string(what) + " '" + std::string(text) + "' is not a number");
        return value;
    }

    // Tests a pattern by compiling it, which an empty one fails too. The bar matters only once it
    // compiles: 'a|b' is valid by itself, but where the format splits at '|', the line may have
    // been cut at the wrong bar.
    void Pattern(const std::string& place, std::string_view text, const char* what, bool splitsAtBar) {
        try {
            pattern::Compile(text);
        } catch (const Error& e) {
            Add(place, std::string(what) + ": " + e.what());
            return;
        }
        if (splitsAtBar && text.find('|') != std::string_view::npos)
            Add(place, std::string(what) + " '" + std::string(text) +
                           "' holds '|', where the rule format splits: choose a separator the patterns do not need");
    }

    // Group 1 is the line index, or '*' for any line, and group 3 the pattern, which may be empty.
    // A large index passes, since the number of lines is known only when a block is read; a
    // negative one fits no block.
    void CheckColumnRule(const std::string& place, pattern::Matcher& format, bool splitsAtBar) {
        const std::string_view line = format.Match(1);
        if (line == "*") {
            if (!profile_.Options.AnyLine)
                Add(place, "the line index '*' needs anyline=1 in [options]");
        } else if (const auto n = Index(place, line, "the line index"); n && *n < 0) {
            Add(place, "the line index " + std::to_string(*n) + " is negative");
        }
        if (!format.Match(3).empty())
            Pattern(place, format.Match(3), "the line pattern", splitsAtBar);
    }

    void CheckReplaceRule(const std::string& place, pattern::Matcher& format, bool splitsAtBar) {
        if (const auto c = Index(place, format.Match(1), "the column index"))
            CheckColumn(place, "the column index", *c);
        Pattern(place, format.Match(2), "the pattern", splitsAtBar);
    }

    // Group 2 is plain text to search for, not a pattern, so it is not compiled; the unnamed flag
    // is there to fit RuleCheck.
    void CheckExcludeRule(const std::string& place, pattern::Matcher& format, bool) {
        if (const auto c = Index(place, format.Match(1), "the column index"))
            CheckColumn(place, "the column index", *c);
    }

    // Accepts 0 up to columnCount_ - 1: with 5 columns, 4 passes and 5 is reported. An empty
    // 'what' drops the leading words, for keys whose place already says what the number is.
    void CheckColumn(const std::string& place, const std::string& what, long long column) {
        if (column < 0 || column >= columnCount_)
            Add(place, (what.empty() ? "" : what + " ") + std::to_string(column) + " is outside the " +
                           std::to_string(columnCount_) + " columns the column rules make");
    }

    void CheckColumnKey(const char* key, int column) { CheckColumn("[datevalidcol] " + std::string(key), "", column); }

    void CheckOptions() {
        for (const auto& [key, value] : ini_.Entries("options")) {
            const OptionKey* known = nullptr;
            for (const auto& option : kOptionKeys)
                if (key == option.Name)
                    known = &option;
            const std::string place = "[options] " + key;
            // The branches form one chain, so a key gets at most one finding. This test must stay
            // first, because the next branch reads through 'known'.
            if (!known) {
                Add(place, "unknown key");
            } else if (known->Number && !TryStrToInt(value)) {
                Add(place, "'" + value + "' is not a number; the switch stays off");
            } else if (key == "json" && !value.empty() &&
                       (value.front() == '.' || value.back() == '.' || value.find("..") != std::string::npos)) {
                // Empty parts come from a dot at either end or two together, such as '.items',
                // 'data.' or 'data..items'; an empty value passes.
                Add(place, "the path '" + value + "' has an empty part: name each key, as in data.items");
            } else if (key == "jsonstart" && !profile_.Options.Json) {
                Add(place, "has no effect without json");
            } else if (key == "breaktags" && profile_.Options.Json && profile_.Options.BreakTags) {
                Add(place, "has no effect with json: a JSON page is cut into its listings instead");
            } else if (key == "pagecharset" && !value.empty() && value != "auto") {
                try {
                    // Called only for the error it raises on an unknown name; the result is
                    // dropped. An empty value and 'auto' do not get this far.
                    CodePage::Named(value);
                } catch (const Error&) {
                    Add(place, "unknown character set '" + value + "'");
                }
            }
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
