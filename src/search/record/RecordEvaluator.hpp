#pragma once
// The evaluation of one block, step by step: its column list (BlockColumns.hpp), the journey-and-
// date title test (TitleMatch.hpp), the keyword test (KeywordIndex.hpp), the repeat tests
// (RepeatKeys.hpp), the telephone test, the data-exclude rules and, for a hit, the entry in the
// result list.
//
// The profile's rules are read once, when the evaluator is made (once per run; CompiledRules.hpp).
// A rule that cannot work keeps its error, which is raised at the block and the step where the
// evaluation meets it, so errors come in the same order as if each block read the rules afresh.
// Tested by RecordEvaluatorTest.cpp.
#include "search/SearchRun.hpp"
#include "search/profile/SiteProfile.hpp"
#include "search/record/BlockColumns.hpp"
#include "search/record/CompiledRules.hpp"
#include "search/record/DetailPages.hpp"
#include "search/record/KeywordIndex.hpp"
#include "search/record/PhoneDigits.hpp"
#include "search/record/RepeatKeys.hpp"
#include "search/record/TitleJourney.hpp"
#include "search/record/TitleMatch.hpp"
#include "text/CodePage.hpp"
#include "text/Collation.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tw {

// What the evaluation of one block found; filled for profile authors (ticketwatch-cli blocks).
struct EvaluationTrace {
    StringList Columns;  // the column list as far as it was built
    std::string Verdict; // "hit", or the stage that rejected the block
    std::string Rule;    // for an error: the rule or key it arose at ("[columsrules] rule 4")
    DetailTrace Detail;  // with [options] detail: what the listing's own page gave
};

// One run's evaluation. It owns the run's repeat sets and the rules compiled for the run, so a new
// RecordEvaluator is made for every run. The profile, host, code page and collation must outlive it,
// and so must 'detailFetcher', which fetches the listings' own pages with [options] detail (none:
// no such page is fetched).
class RecordEvaluator : public BlockEvaluator {
public:
    RecordEvaluator(const SiteProfile& profile, SearchHost& host, const CodePage& codePage, const Collation& collation,
                    PageFetcher* detailFetcher = nullptr);
    // A prejudger's evaluator: its repeat keys go to the run's evaluator's sets.
    struct ForPrejudger {};
    RecordEvaluator(const SiteProfile& profile, SearchHost& host, const CodePage& codePage, const Collation& collation,
                    ForPrejudger);
    ~RecordEvaluator() override;
    RecordEvaluator(const RecordEvaluator&) = delete;
    RecordEvaluator& operator=(const RecordEvaluator&) = delete;

    // Throws RuleError, whose message is the error as the user sees it. With the profile's
    // 'lenient' switch an error of the block alone (RuleError::InBlock) rejects the block instead.
    bool EvaluateBlock(const StringList& block, const StringList& destinations, const StringList& dates) override;

    // As EvaluateBlock, also telling what it found. 'trace' is filled as far as the evaluation got
    // when an error ends it.
    bool EvaluateBlock(const StringList& block, const StringList& destinations, const StringList& dates,
                       EvaluationTrace& trace);

    BlockVerdict LastVerdict() const override { return verdict_; }
    std::string_view LastTitle() const override;

    // Without [options] detail (whose listing pages are fetched in the middle of a judgement), a
    // prejudger with its own rules, the page's address and the departure and keyword lines as the
    // host has them now: what a block's judgement finds before the repeat tests (the data-exclude
    // rules too), which Settle finishes in page order.
    std::unique_ptr<BlockPrejudger> MakePrejudger() override;
    bool Settle(PrejudgedBlock& block) override;
    // The prejudger's part, on this evaluator's thread; 'newFacts' gives room for what it found.
    // PieceBegins: the blocks of another piece follow, whose first block rejected on its own keeps
    // its title.
    void PieceBegins() { titleKept_ = false; }
    template <typename NewFacts>
    void Prejudge(const StringList& block, const StringList& destinations, const StringList& dates, PrejudgedBlock& out,
                  NewFacts&& newFacts);

    // The column list of a block (column rules, then value-replace rules). Throws the rule errors.
    StringList BuildColumns(const StringList& block);

    // The page whose blocks follow: with [options] absolutelinks and detail its links are read
    // against 'base'.
    void ReadingPage(std::string_view name, std::string_view base) override;

private:
    RecordEvaluator(const SiteProfile& profile, SearchHost& host, const CodePage& codePage, const Collation& collation,
                    PageFetcher* detailFetcher, bool ownRepeatSets);
    enum class TitleVerdict { AnotherJourney, NoWantedDate, Keyword, Accepted };

    bool Evaluate(const StringList& block, const StringList& destinations, const StringList& dates,
                  EvaluationTrace* trace);
    bool Judge(const StringList& block, const StringList& destinations, const StringList& dates,
               EvaluationTrace* trace);
    // The judgement up to the repeat tests, which depend on the blocks before: the verdict that
    // rejects the block, or none when the repeat tests come next (its repeat keys made and its
    // entry in entry_).
    std::optional<BlockVerdict> JudgeAlone(const StringList& block, const StringList& destinations,
                                           const StringList& dates, EvaluationTrace* trace);
    // The steps from the repeat tests on, in their order, the repeat keys made: the web address
    // seen before, no telephone, the telephone seen before ('masked': never a repeat), the
    // data-exclude rules ('excluded' is asked last). The verdict that rejects the block, or none.
    template <typename Excluded>
    std::optional<BlockVerdict> JudgeRepeats(std::string_view phone, bool masked, Excluded&& excluded);
    bool Reject(BlockVerdict verdict, EvaluationTrace* trace);
    // The hit's entry and separator into the result list.
    bool Accept(std::string_view entry, std::string_view url, std::string_view phone, std::string_view title,
                EvaluationTrace* trace);
    // The title test; once the title has passed, the repeat keys and the keyword test.
    TitleVerdict JudgeTitle(const StringList& destinations, const StringList& dates);
    // Once the title has passed: a keyword in the web address or the telephone.
    bool KeywordInAddressOrPhone();
    // Makes the repeat keys as soon as the title passes, so that the memory of their slots arrives
    // while the keyword test runs. Only where both columns are there and the keys can be made:
    // anything else is raised where the evaluation reads it, as before.
    void PrepareRepeatKeys();
    bool IsExcluded();
    // Once the title has passed, with [options] absolutelinks: a relative web address made absolute
    // against the page's address, in its column. Only where the column is there: a missing one is
    // raised where the evaluation reads it, as before.
    void ResolveLinkColumn();
    // The telephone as the keyword, repeat and blank tests read it: the column, or with [options]
    // phonedigits its digits (PhoneDigits.hpp).
    const std::string& TestedPhone();
    // Whether the telephone is a masked number, which is never a repeat (with phonedigits).
    bool PhoneMasked() const { return profile_.Options.PhoneDigits && phone_.Masked; }
    // With [options] detail: the columns of the listing's own page put in, and the keys made of
    // the columns it replaced made anew.
    void FillFromListingPage(EvaluationTrace* trace);
    // Column 'index' of the block under evaluation, complete; a missing one is the error of the
    // profile key 'key'.
    const std::string& Column(long long index, const char* key) { return columns_.Column(index, key); }

    const SiteProfile& profile_;
    SearchHost& host_;
    const CodePage& codePage_;
    const Collation& collation_;
    BlockColumns columns_;
    std::vector<ExcludeRule> excludeRules_;
    TitleMatch title_;
    TitleJourney journey_; // why a title failed
    BlockVerdict verdict_ = BlockVerdict::Unknown;
    HostKeywords keywords_;
    RepeatKeys repeats_;
    DetailPages detail_;
    std::string pageBase_; // the address the page's links are read against
    PhoneKey phone_;       // with phonedigits: the block's telephone as the tests read it
    bool phoneReady_ = false;
    std::string entry_; // a hit's entry in the result list
    // After Settle: the settled block's title, which LastTitle gives.
    bool settled_ = false;
    std::string settledTitle_;
    bool titleKept_ = false; // a prejudger kept the title of its first block rejected on its own
};

} // namespace tw
