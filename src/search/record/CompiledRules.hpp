#pragma once
// The profile's rule lists read once for a run: each rule line split by its rule format, its
// index converted and its patterns compiled into matchers that serve every block of the run, and
// each template cut into literal text and group references.
//
// Each list is read up to its first rule that cannot work: every block stops there. That rule keeps
// its error, which the evaluation raises at the block and the step where it meets the rule, so
// errors come in the same order as if each block read the rules afresh: before the rule's index is
// used (the rule format, the index conversion) or after it (the pattern). Tested through
// RecordEvaluatorTest.cpp.
#include "pattern/Pattern.hpp"
#include "pattern/Template.hpp"
#include "search/profile/SiteProfile.hpp"
#include "text/CodePage.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// [columsrules]: rule i makes column i from a block line.
struct ColumnRule {
    std::string Rule; // "[columsrules] rule 4"
    std::string Error;
    bool ErrorBeforeIndex = false;
    bool AnyLine = false; // "*": the first block line the pattern matches
    int Line = 0;
    pattern::Template Output;
    std::unique_ptr<pattern::Matcher> Pattern; // none: the template's literal text
    std::size_t ErrorFreeBelow = 0;            // the pattern's searches in shorter lines cannot fail

    // The column the pattern finds in 'line', appended to 'column'.
    void FillFrom(const std::string& line, std::string& column) {
        Pattern->Exec(line);
        Output.AppendTo(column, *Pattern);
    }
};

// [detailrules]: rule N makes column N from a line of the listing's own page (its line index or
// "*" counting that page's lines).
struct DetailRule {
    int Column = 0;
    ColumnRule Rule; // its Rule names it "[detailrules] rule N"
};

// [colsvaluereplace]: replaces every match of a pattern in one column.
struct ReplaceRule {
    std::string Rule;
    std::string Error;
    bool ErrorBeforeIndex = false;
    int Column = 0;
    pattern::Template Replacement;
    std::unique_ptr<pattern::Matcher> Pattern;
    std::size_t ErrorFreeBelow = 0; // the pattern's searches in shorter columns cannot fail

    void ApplyTo(std::string& column) {
        if (Pattern->Exec(column)) // a column without a match stays as it is
            column = Pattern->Replace(column, Replacement);
    }
};

// [dataexclude]: a block whose column holds the plain text is dropped.
struct ExcludeRule {
    std::string Rule;
    std::string Error;
    int Column = 0;
    std::string Text; // plain text, not a pattern
};

// 'ruleFormat' is the profile's rule format in the code page; it serves the column and the
// value-replace rules.
std::vector<ColumnRule> CompileColumnRules(const SiteProfile& profile, std::string_view ruleFormat);
std::vector<ReplaceRule> CompileReplaceRules(const SiteProfile& profile, std::string_view ruleFormat);
// In the file's order, up to the first rule that cannot work (its error kept, as above).
std::vector<DetailRule> CompileDetailRules(const SiteProfile& profile, std::string_view ruleFormat);
std::vector<ExcludeRule> CompileExcludeRules(const SiteProfile& profile, const CodePage& codePage);

// A matcher for 'text', compiled now. When it cannot be, its error is put in 'error'.
std::unique_ptr<pattern::Matcher> CompiledMatcher(std::string_view text, std::string& error);

// The message of a list index past the list ("List index out of bounds (5)").
std::string ListIndexMessage(long long index);

} // namespace tw
