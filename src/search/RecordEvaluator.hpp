#pragma once
// The evaluation of one block: its column list (column rules, then value-replace rules), the
// journey-and-date title test, the keyword test, the repeat tests, the telephone test, the
// data-exclude rules and, for a hit, the entry in the result list.
#include "pattern/Pattern.hpp"
#include "search/KeySet.hpp"
#include "search/SearchRun.hpp"
#include "search/SiteProfile.hpp"
#include "text/CodePage.hpp"
#include "text/Collation.hpp"

#include <string>

namespace tw {

// What the evaluation of one block found; filled for profile authors (ticketwatch-cli blocks).
struct EvaluationTrace {
    StringList Columns;  // the column list as far as it was built
    std::string Verdict; // "hit", or the stage that rejected the block
};

// One run's evaluation. It owns the run's repeat sets, so a new RecordEvaluator is made for every
// run. The profile, host, code page and collation must outlive it.
class RecordEvaluator : public BlockEvaluator {
public:
    RecordEvaluator(const SiteProfile& profile, SearchHost& host, const CodePage& codePage, const Collation& collation);

    bool EvaluateBlock(const StringList& block, const StringList& destinations, const StringList& dates) override;

    // As EvaluateBlock, also telling what it found. 'trace' is filled as far as the evaluation got
    // when an error ends it.
    bool EvaluateBlock(const StringList& block, const StringList& destinations, const StringList& dates,
                       EvaluationTrace& trace);

    // The column list of a block (column rules, then value-replace rules). Throws the rule errors.
    StringList BuildColumns(const StringList& block);

private:
    bool Evaluate(const StringList& block, const StringList& destinations, const StringList& dates,
                  EvaluationTrace* trace);
    enum class TitleVerdict { NoJourney, Keyword, Accepted };
    TitleVerdict JudgeTitle(const StringList& columns, const StringList& destinations, const StringList& dates);
    bool IsExcluded(const StringList& columns);

    const SiteProfile& profile_;
    SearchHost& host_;
    CodePage codePage_;
    const Collation& collation_;
    pattern::ProgramCache cache_;
    std::string ruleFormat_; // the profile's rule formats in the code page
    std::string excludeRuleFormat_;
    KeySet seenUrls_; // collation keys: letter case ignored
    KeySet seenPhones_;
};

} // namespace tw
