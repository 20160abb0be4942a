/*
 * Turns the profile's rule lists into vectors of compiled rules that a run evaluates block after
 * block. Each compile function sets up a matcher for the rule format, runs it over every rule line
 * in turn, and reads the line's parts from the matcher's groups. Failures are not thrown from
 * here: the message is stored in the rule that caused it, and the list ends with that rule.
 * ErrorBeforeIndex then tells the evaluation at which step to raise the message.
 */
#include "search/record/CompiledRules.hpp"

#include "text/Error.hpp"
#include "text/Text.hpp"

namespace tw {

namespace {

std::string RuleName(std::string_view section, long long index) {
    // Parentheses matter: with braces, 1 and '[' would be taken as a list of two characters.
    std::string name(1, '[');
    name.append(section);
    name += "] rule ";
    name += std::to_string(index);
    return name;
}

// Gets the message by repeating a conversion that TryStrToInt has already refused. For text that
// does convert the result is empty, which the evaluation would take for no error.
std::string ConversionMessage(std::string_view text) {
    try {
        StrToInt(text);
    } catch (const Error& e) {
        return e.what();
    }
    return {};
}

// Splits 'line' with the rule format 'format' (its groups then hold the rule's parts). False, with
// the error in 'error', when the format is empty or does not compile. A format that finds no match
// leaves every group empty.
bool SplitRule(pattern::Matcher& format, std::string_view line, std::string& error) {
    try {
        format.Exec(line);
        return true;
    } catch (const Error& e) {
        error = e.what();
        return false;
    }
}

} // namespace

std::string ListIndexMessage(long long index) {
    try {
        ThrowListIndexError(index);
    } catch (const Error& e) {
        return e.what();
    }
    return {};
}

// The matcher is returned even when it does not compile, and 'error' is written only on failure. A
// caller that tests 'error' afterwards must therefore pass it in empty.
std::unique_ptr<pattern::Matcher> CompiledMatcher(std::string_view text, std::string& error) {
    auto matcher = std::make_unique<pattern::Matcher>();
    matcher->SetExpression(text);
    try {
        // Asking for the group count forces the compilation, so a bad pattern shows here and not
        // at its first search.
        matcher->SubExprCount();
    } catch (const Error& e) {
        error = e.what();
    }
    return matcher;
}

namespace {

// Reads 'line' into 'rule' with the rule format 'format'; false when the rule cannot work (its
// error is kept in it). 'anyLine': the line index may be "*".
bool CompileColumnRule(pattern::Matcher& format, std::string_view line, bool anyLine, ColumnRule& rule) {
    // Set before anything can fail, so that both early returns below leave it set; it is cleared
    // once the index is known.
    rule.ErrorBeforeIndex = true;
    if (!SplitRule(format, line, rule.Error)) {
        // The rule format is at fault here, not the single rule, so the error names the format's
        // key.
        rule.Rule = "[columsrules] ruleformat";
        return false;
    }
    const std::string_view index = format.Match(ColumnRuleGroups::Line);
    // Without 'anyLine' a "*" goes on to the integer conversion like other text.
    if (anyLine && index == "*") {
        rule.AnyLine = true;
    } else if (const auto lineIndex = TryStrToInt(index)) {
        rule.Line = *lineIndex;
    } else {
        rule.Error = ConversionMessage(index);
        return false;
    }
    rule.ErrorBeforeIndex = false;
    rule.Output = pattern::Template(format.Match(ColumnRuleGroups::Output));
    if (const std::string_view linePattern = format.Match(ColumnRuleGroups::LinePattern); !linePattern.empty()) {
        rule.Pattern = CompiledMatcher(linePattern, rule.Error);
        if (!rule.Error.empty())
            return false;
        // Stays 0 for a rule without a pattern. With a value of 500, BlockColumns may put off a
        // search in a line of 499 bytes, but runs one of 500 at once.
        rule.ErrorFreeBelow = rule.Pattern->ErrorFreeBelow();
    }
    // A rule without a line pattern gives its template's literal text, as a line pattern that
    // found nothing would.
    return true;
}

} // namespace

std::vector<ColumnRule> CompileColumnRules(const SiteProfile& profile, std::string_view ruleFormat) {
    std::vector<ColumnRule> list;
    if (!profile.ColumnRules)
        return list;
    pattern::Matcher format;
    format.SetExpression(ruleFormat);
    const RuleList& rules = *profile.ColumnRules;
    for (long long i = 0; i < rules.Count(); ++i) {
        // Added before it is compiled, so a rule that fails is still in the list to carry its
        // error. If rule 2 of 5 fails, the list holds rules 0, 1 and 2.
        ColumnRule& rule = list.emplace_back();
        rule.Rule = RuleName("columsrules", i);
        if (!CompileColumnRule(format, rules.At(i), profile.Options.AnyLine != 0, rule))
            break;
    }
    return list;
}

std::vector<DetailRule> CompileDetailRules(const SiteProfile& profile, std::string_view ruleFormat) {
    std::vector<DetailRule> list;
    pattern::Matcher format;
    format.SetExpression(ruleFormat);
    for (const auto& [key, line] : profile.DetailRules) {
        DetailRule& rule = list.emplace_back();
        rule.Rule.Rule = "[detailrules] rule " + key;
        const auto column = TryStrToInt(key);
        if (!column) {
            rule.Rule.Error = ConversionMessage(key);
            rule.Rule.ErrorBeforeIndex = true;
            break;
        }
        rule.Column = *column;
        // "*" is accepted whatever Options.AnyLine says, unlike in the column rules.
        if (!CompileColumnRule(format, line, true, rule.Rule))
            break;
    }
    return list;
}

std::vector<ReplaceRule> CompileReplaceRules(const SiteProfile& profile, std::string_view ruleFormat) {
    std::vector<ReplaceRule> list;
    if (!profile.ValueReplaceRules)
        return list;
    pattern::Matcher format;
    format.SetExpression(ruleFormat);
    const RuleList& rules = *profile.ValueReplaceRules;
    for (long long i = 0; i < rules.Count(); ++i) {
        ReplaceRule& rule = list.emplace_back();
        rule.Rule = RuleName("colsvaluereplace", i);
        rule.ErrorBeforeIndex = true;
        if (!SplitRule(format, rules.At(i), rule.Error)) {
            // Value-replace rules are split by the same format as the column rules, hence the
            // other section's name.
            rule.Rule = "[columsrules] ruleformat";
            break;
        }
        const auto column = TryStrToInt(format.Match(ReplaceRuleGroups::Column));
        if (!column) {
            rule.Error = ConversionMessage(format.Match(ReplaceRuleGroups::Column));
            break;
        }
        // From here on an error is the pattern's, which BlockColumns raises only after it has
        // checked the column index.
        rule.ErrorBeforeIndex = false;
        rule.Column = *column;
        rule.Replacement = pattern::Template(format.Match(ReplaceRuleGroups::Replacement));
        rule.Pattern =
            CompiledMatcher(format.Match(ReplaceRuleGroups::Pattern), rule.Error); // an empty pattern fails too
        if (!rule.Error.empty())
            break;
        rule.ErrorFreeBelow = rule.Pattern->ErrorFreeBelow();
    }
    return list;
}

std::vector<ExcludeRule> CompileExcludeRules(const SiteProfile& profile, const CodePage& codePage) {
    std::vector<ExcludeRule> list;
    if (!profile.ExcludeRules)
        return list;
    pattern::Matcher format;
    // These rules have a format of their own, converted here to the code page.
    format.SetExpression(codePage.FromUtf16(profile.ExcludeRuleFormat));
    const RuleList& rules = *profile.ExcludeRules;
    for (long long i = 0; i < rules.Count(); ++i) {
        ExcludeRule& rule = list.emplace_back();
        rule.Rule = RuleName("dataexclude", i);
        // An empty rule (a profile without [dataexclude] has one) names no column, whatever the
        // rule format.
        if (rules.At(i).empty()) {
            // Error must not stay empty, as that would pass for a working rule on column 0;
            // converting "" supplies the text.
            rule.Error = ConversionMessage("");
            break;
        }
        if (!SplitRule(format, rules.At(i), rule.Error)) {
            rule.Rule = "[dataexclude] ruleformat";
            break;
        }
        const auto column = TryStrToInt(format.Match(ExcludeRuleGroups::Column));
        if (!column) {
            rule.Error = ConversionMessage(format.Match(ExcludeRuleGroups::Column));
            break;
        }
        rule.Column = *column;
        rule.Text = format.Match(ExcludeRuleGroups::Text);
    }
    return list;
}

} // namespace tw
