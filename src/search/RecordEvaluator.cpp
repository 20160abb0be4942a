#include "search/RecordEvaluator.hpp"

#include "text/Error.hpp"
#include "text/Text.hpp"

namespace tw {

RecordEvaluator::RecordEvaluator(const SiteProfile& profile, SearchHost& host, const CodePage& codePage,
                                 const Collation& collation)
    : profile_(profile), host_(host), codePage_(codePage), collation_(collation),
      ruleFormat_(codePage.FromUtf16(profile.RuleFormat)),
      excludeRuleFormat_(codePage.FromUtf16(profile.ExcludeRuleFormat)) {}

bool RecordEvaluator::EvaluateBlock(const StringList& block, const StringList& destinations, const StringList& dates) {
    return Evaluate(block, destinations, dates, nullptr);
}

bool RecordEvaluator::EvaluateBlock(const StringList& block, const StringList& destinations, const StringList& dates,
                                    EvaluationTrace& trace) {
    return Evaluate(block, destinations, dates, &trace);
}

StringList RecordEvaluator::BuildColumns(const StringList& block) {
    StringList columns;
    pattern::Matcher rule(&cache_);
    pattern::Matcher line(&cache_);
    if (profile_.ColumnRules) {
        const RuleList& rules = *profile_.ColumnRules;
        for (long long i = 0; i < rules.Count(); ++i) {
            // Group 1: block line index; group 2: output template; group 3: line pattern.
            rule.SetExpression(ruleFormat_);
            rule.Exec(rules.At(i));
            const int index = StrToInt(rule.Match(1));
            const std::string& text = ListAt(block, index);
            const std::string_view linePattern = rule.Match(3);
            if (linePattern.empty()) {
                // A rule without a line pattern gives its template's literal text, as a line
                // pattern that found nothing would.
                columns.push_back(pattern::Matcher().Substitute(rule.Match(2)));
                continue;
            }
            line.SetExpression(linePattern);
            line.Exec(text);
            columns.push_back(line.Substitute(rule.Match(2)));
        }
    }
    if (profile_.ValueReplaceRules) {
        const RuleList& rules = *profile_.ValueReplaceRules;
        pattern::Matcher replace(&cache_);
        for (long long i = 0; i < rules.Count(); ++i) {
            // Group 1: column index; group 2: pattern; group 3: replacement template.
            rule.SetExpression(ruleFormat_);
            rule.Exec(rules.At(i));
            const int index = StrToInt(rule.Match(1));
            std::string& column = ListAt(columns, index);
            replace.SetExpression(rule.Match(2));
            column = replace.Replace(column, rule.Match(3), true);
        }
    }
    return columns;
}

RecordEvaluator::TitleVerdict RecordEvaluator::JudgeTitle(const StringList& columns, const StringList& destinations,
                                                          const StringList& dates) {
    bool titleMatched = false;
    bool accepted = false;
    int keywordFound = -1; // not looked for yet; the answer does not depend on the pair
    pattern::Matcher title(&cache_);
    for (const auto& destination : destinations) {
        const std::string departure = Trim(host_.DepartureText());
        for (const auto& date : dates) {
            const std::string& titleText = ListAt(columns, profile_.TitleColumn);
            title.SetExpression(departure + "-" + destination + ".*" + date);
            if (!title.Exec(titleText))
                continue;
            titleMatched = true;
            if (keywordFound < 0) {
                keywordFound = 0;
                for (const auto& keyword : host_.KeywordLines()) {
                    if (TrimView(keyword).empty())
                        continue;
                    if (Contains(ListAt(columns, profile_.UrlColumn), keyword) ||
                        Contains(ListAt(columns, profile_.PhoneColumn), keyword)) {
                        keywordFound = 1;
                        break;
                    }
                }
            }
            if (keywordFound == 0)
                accepted = true;
        }
    }
    return accepted ? TitleVerdict::Accepted : titleMatched ? TitleVerdict::Keyword : TitleVerdict::NoJourney;
}

bool RecordEvaluator::IsExcluded(const StringList& columns) {
    if (!profile_.ExcludeRules)
        return false;
    const RuleList& rules = *profile_.ExcludeRules;
    pattern::Matcher rule(&cache_);
    for (long long i = 0; i < rules.Count(); ++i) {
        // Group 1: column index; group 2: plain text to look for. An empty rule (no [dataexclude]
        // section gives one) has no column index, whatever the rule format.
        if (rules.At(i).empty())
            StrToInt("");
        rule.SetExpression(excludeRuleFormat_);
        rule.Exec(rules.At(i));
        const int index = StrToInt(rule.Match(1));
        if (Contains(ListAt(columns, index), rule.Match(2)))
            return true;
    }
    return false;
}

bool RecordEvaluator::Evaluate(const StringList& block, const StringList& destinations, const StringList& dates,
                               EvaluationTrace* trace) {
    auto reject = [&](const char* why) {
        if (trace)
            trace->Verdict = why;
        return false;
    };
    StringList columns = BuildColumns(block);
    if (trace)
        trace->Columns = columns;

    switch (JudgeTitle(columns, destinations, dates)) {
    case TitleVerdict::NoJourney:
        return reject("rejected: the title names no wanted journey and date");
    case TitleVerdict::Keyword:
        return reject("rejected: a keyword occurs in the web address or telephone");
    case TitleVerdict::Accepted:
        break;
    }

    // What the repeat tests record stays recorded when a later stage rejects the block.
    if (!seenUrls_.Insert(collation_.SortKey(ListAt(columns, profile_.UrlColumn))))
        return reject("rejected: web address already seen in this search");
    const std::string& phone = ListAt(columns, profile_.PhoneColumn);
    if (TrimView(phone).empty())
        return reject("rejected: no telephone number");
    if (!seenPhones_.Insert(collation_.SortKey(phone)))
        return reject("rejected: telephone number already seen in this search");
    if (IsExcluded(columns))
        return reject("rejected: data-exclude rule");

    host_.AppendResult(TrimView(JoinLines(columns)));
    host_.AppendResult(kSeparatorLine);
    if (trace)
        trace->Verdict = "hit";
    return true;
}

int RunSearch(const SiteProfile& profile, const RunInputs& inputs, SearchHost& host, PageFetcher& fetcher,
              const CodePage& codePage, const Collation& collation) {
    RecordEvaluator evaluator(profile, host, codePage, collation);
    return RunSearch(profile, inputs, host, fetcher, evaluator, codePage);
}

} // namespace tw
