#pragma once
// The evaluation of one block: its column list (column rules, then value-replace rules), the
// journey-and-date title test, the keyword test, the repeat tests, the telephone test, the
// data-exclude rules and, for a hit, the entry in the result list.
//
// The profile's rules are read once, when the evaluator is made (once per run): each rule line is
// split by its rule format, its index converted and its patterns compiled into matchers that serve
// every block of the run, and each template is cut into literal text and group references. A rule
// that cannot work keeps its error, which is raised at the block and the step where the evaluation
// meets it, so errors come in the same order as if each block read the rules afresh. The title
// patterns are compiled once for each departure text. Tested by RecordEvaluatorTest.cpp.
#include "pattern/Pattern.hpp"
#include "search/KeySet.hpp"
#include "search/SearchRun.hpp"
#include "search/SiteProfile.hpp"
#include "text/CodePage.hpp"
#include "text/Collation.hpp"

#include <memory>
#include <string>
#include <vector>

namespace tw {

class FreeTitle;

// What the evaluation of one block found; filled for profile authors (ticketwatch-cli blocks).
struct EvaluationTrace {
    StringList Columns;  // the column list as far as it was built
    std::string Verdict; // "hit", or the stage that rejected the block
    std::string Rule;    // for an error: the rule or key it arose at ("[columsrules] rule 4")
};

// A template ("$1 $2", "${&}", "\$") cut once into literal text and group references.
class RuleTemplate {
public:
    explicit RuleTemplate(std::string_view tmpl = {});
    // Appends the template filled from the groups of 'matcher''s last search (empty groups after
    // a search that found nothing).
    void AppendTo(std::string& out, const pattern::Matcher& matcher) const;
    // Appends the template's literal text alone: every group reference is empty.
    void AppendLiteralTo(std::string& out) const;
    // The most bytes AppendTo can append when no group is longer than 'groupBytes'.
    std::size_t MostBytes(std::size_t groupBytes) const;

private:
    struct Piece {
        int Group;            // -1: literal text; 0 to 14: a group
        std::size_t From = 0; // literal text in text_
        std::size_t Size = 0;
    };
    std::string text_;
    std::vector<Piece> pieces_;
};

// One run's evaluation. It owns the run's repeat sets and the rules compiled for the run, so a new
// RecordEvaluator is made for every run. The profile, host, code page and collation must outlive it.
class RecordEvaluator : public BlockEvaluator {
public:
    RecordEvaluator(const SiteProfile& profile, SearchHost& host, const CodePage& codePage, const Collation& collation);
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

    // The column list of a block (column rules, then value-replace rules). Throws the rule errors.
    StringList BuildColumns(const StringList& block);

private:
    struct ColumnRule;
    struct ReplaceRule;
    struct ExcludeRule;
    struct TitlePattern;
    struct KeywordIndex;
    enum class TitleVerdict { NoJourney, Keyword, Accepted };

    bool Evaluate(const StringList& block, const StringList& destinations, const StringList& dates,
                  EvaluationTrace* trace);
    bool Judge(const StringList& block, const StringList& destinations, const StringList& dates,
               EvaluationTrace* trace);
    // Fills columns_ and columnCount_, raising the rules' errors in order. With 'putOff' the
    // searches that cannot fail are put off until their column is read (Column, CompleteColumns):
    // most blocks are rejected by their title, and their other columns are never needed. Every
    // error comes where it came before, since the searches put off raise none.
    void FillColumns(const StringList& block, bool putOff);
    // Runs the searches put off for column 'index' (its rule, then its value-replace rules).
    void CompleteColumn(std::size_t index);
    void CompleteColumns();
    // Column 'index', complete; a missing one is the error of the profile key 'key'.
    const std::string& Column(long long index, const char* key);
    TitleVerdict JudgeTitle(const StringList& destinations, const StringList& dates);
    // The title test of the profile's 'freetitle' switch (FreeTitle.hpp).
    TitleVerdict JudgeFreeTitle(const StringList& destinations, const StringList& dates);
    // Once the title has passed: a keyword in the web address or the telephone.
    bool KeywordInAddressOrPhone();
    void PrepareTitles(std::string_view departure, const StringList& destinations, const StringList& dates);
    bool IsExcluded();
    // The repeat keys of the block and their hashes (urlKey_, phoneKey_, ...).
    void MakeRepeatKeys(const std::string& url, const std::string& phone);
    // Makes them as soon as the title passes, and asks for their slots in the repeat sets, so that
    // the memory arrives while the keyword test runs. Only where both columns are there and the
    // keys can be made: anything else is raised where the evaluation reads it, as before.
    void PrepareRepeatKeys();
    // The keyword list for the block under evaluation, indexed. The host's lines are read again
    // when its keyword revision moved or is unknown (0); the index is rebuilt when they changed.
    const KeywordIndex& Keywords();

    const SiteProfile& profile_;
    SearchHost& host_;
    const Collation& collation_;
    std::vector<ColumnRule> columnRules_;
    std::vector<ReplaceRule> replaceRules_;
    std::vector<ExcludeRule> excludeRules_;
    // The title patterns of every destination and date pair, for one departure text; remade when the
    // departure, destination or date texts change.
    std::string titleDeparture_;
    StringList titleDestinations_, titleDates_;
    std::vector<TitlePattern> titles_;
    std::string titleJourneyStart_;          // "北京-": the departure's part of the plain texts
    StringList titleLiterals_;               // the destination's part of each plain text
    std::vector<std::size_t> journeyStarts_; // where the departure's part ends in the title under test
    bool titlesReady_ = false;
    std::unique_ptr<FreeTitle> freeTitle_; // with 'freetitle' only
    std::size_t titleErrorsEnd_ = 0;       // one past the last pattern with an error; 0: none has one
    // The column list of the block under evaluation; its texts keep their storage from block to
    // block.
    StringList columns_;
    std::size_t columnCount_ = 0;
    const StringList* block_ = nullptr;        // the block whose columns they are
    std::vector<unsigned char> pending_;       // per column: its rule's search is put off
    std::vector<std::size_t> pendingReplaces_; // value-replace rules put off, in order; kDone when run
    static constexpr std::size_t kDone = static_cast<std::size_t>(-1);
    StringList keywords_; // the keyword list as read for the block under evaluation
    std::unique_ptr<KeywordIndex> keywordIndex_;
    KeySet seenUrls_; // collation keys: letter case ignored
    KeySet seenPhones_;
    std::string urlKey_, phoneKey_; // the collation keys under test
    std::uint32_t urlHash_ = 0, phoneHash_ = 0;
    bool repeatKeysReady_ = false; // made for the block under evaluation
    std::string entry_;            // a hit's entry in the result list
};

} // namespace tw
