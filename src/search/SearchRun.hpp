#pragma once
// The search run: one listing page per destination, cut into blocks by the profile's start and end
// keys, each finished block handed to the evaluation; hits counted; the result list finished.
#include "search/SearchHost.hpp"
#include "search/SiteProfile.hpp"
#include "text/CodePage.hpp"
#include "text/Error.hpp"
#include "text/Text.hpp"

#include <string>
#include <string_view>

namespace tw {

inline constexpr std::string_view kSeparatorLine = "--------------------------------";

// Raised out of a run that the host asked to stop (the window is closing). It is no failure the
// user must be told of: it is not an Error nor a std::exception, so no handler of errors reports
// or swallows it by mistake.
class RunStopped final {
public:
    const char* what() const noexcept { return "The search was stopped."; }
};

// An error met while evaluating a block, and the rule or profile key it arose at
// ("[columsrules] rule 4"). The message is the error's own text, as the user sees it.
class RuleError : public Error {
public:
    RuleError(const std::string& message, std::string rule, bool inBlock)
        : Error(message), rule_(std::move(rule)), inBlock_(inBlock) {}
    const std::string& Rule() const { return rule_; }
    // True for an error of this block alone (a line index past the block's lines); false for an
    // error of the profile, which every block would meet.
    bool InBlock() const { return inBlock_; }

private:
    std::string rule_;
    bool inBlock_;
};

// An error that ended a run, with where it arose: "in [columsrules] rule 4, block 2 of the page
// for 上海". The message is the error's own text, unchanged.
class SearchError : public Error {
public:
    SearchError(const std::string& message, std::string where) : Error(message), where_(std::move(where)) {}
    const std::string& Where() const { return where_; }

private:
    std::string where_;
};

// Judges one block: true when it was accepted and written to the result list.
class BlockEvaluator {
public:
    virtual ~BlockEvaluator() = default;
    virtual bool EvaluateBlock(const StringList& block, const StringList& destinations, const StringList& dates) = 0;
};

// The user's "|"-separated inputs: n delimiters give n + 1 items, untrimmed; "" gives one empty item.
StringList SplitByDelimiter(std::string_view text, char delimiter);

// The page address: DataUrl with every "[FROMCITY]" replaced by 'departure', then every
// "[DESCITY]" by 'destination' (PageAddress::Build without a page number).
std::string BuildPageAddress(const SiteProfile& profile, std::string_view departure, std::string_view destination,
                             const CodePage& codePage);

// Gathers the blocks of one decoded page, calling 'onBlock' for each finished block. Calls
// host.ProcessEvents() before every line and throws RunStopped when it returns false.
// Block lines are trimmed; blank lines inside a block are left out; the end line is always kept.
// With the profile's 'endatstart' switch a start line also ends the open block, before itself.
// The page is cut as it is: the profile's page-reshaping switches (breaktags among them) are the
// PageReshaper's. The profile must outlive the gatherer. The block handed to 'onBlock' is valid only during the call.
class BlockGatherer {
public:
    BlockGatherer(const SiteProfile& profile, const CodePage& codePage);
    template <typename OnBlock> void Gather(std::string_view pageText, SearchHost& host, OnBlock&& onBlock) {
        Gather(pageText, host, onBlock, [](std::size_t) {});
    }
    // Also calls 'onDropped' with the 1-based page line number of every start line whose block is
    // dropped: another start line (without 'endatstart') or the end of the page came before an end
    // line.
    template <typename OnBlock, typename OnDropped>
    void Gather(std::string_view pageText, SearchHost& host, OnBlock&& onBlock, OnDropped&& onDropped);

private:
    struct KeysFound {
        bool Start = false;
        bool End = false;
    };
    // Which keys the line holds, as read before trimming; an empty key is in no line.
    KeysFound FindKeys(std::string_view line) const;
    // Under UTF-8: where a key next occurs in the page, found by one byte search over the page
    // instead of one per line. The lines asked about must be views into 'Page', in page order.
    struct KeyCursor {
        std::string_view Key;
        std::string_view Page;
        const char* Next = nullptr; // first occurrence at or after the last search's start; null: none
        bool Searched = false;
        bool InLine(std::string_view line);
    };
    // Block lines reuse the storage of earlier blocks' lines, so gathering allocates nothing once
    // the longest block has been seen.
    void ClearBlock();
    void AppendToBlock(std::string_view line);
    const SiteProfile& profile_;
    CodePage codePage_;
    std::string startKeyBytes_; // the keys in the code page, for the UTF-8 byte search
    std::string endKeyBytes_;
    StringList block_;
    StringList spare_; // texts of earlier blocks, kept for their storage
};

struct RunInputs {
    std::string DestinationText; // Edit_Dest, read once per run
    std::string DateText;        // Edit_Date, read once per run
};

// One search run. Empties the result list, fetches and gathers every destination's page (with the
// profile's 'pages' its pages, up to the first without a block) and hands each block to 'evaluator'; however the run
// ends, the top separator line is inserted, the list is scrolled to its top and, with hits, the balloon "票" /
// "有N张票" is shown. An error then passes on to the caller; the hits written before it stay. Returns the hit count.
int RunSearch(const SiteProfile& profile, const RunInputs& inputs, SearchHost& host, PageFetcher& fetcher,
              BlockEvaluator& evaluator, const CodePage& codePage);

class Collation;

// The whole run as the window and the command-line tool use it: RunSearch with the record
// evaluation (columns, acceptance, output) and this run's own repeat sets.
int RunSearch(const SiteProfile& profile, const RunInputs& inputs, SearchHost& host, PageFetcher& fetcher,
              const CodePage& codePage, const Collation& collation);

// ---- template implementation ------------------------------------------------------------------

template <typename OnBlock, typename OnDropped>
void BlockGatherer::Gather(std::string_view pageText, SearchHost& host, OnBlock&& onBlock, OnDropped&& onDropped) {
    ClearBlock();
    bool open = false;
    std::size_t lineNumber = 0;
    std::size_t openedAt = 0;
    const bool byteSearch = codePage_.IsUtf8();
    KeyCursor startKey{startKeyBytes_, pageText}, endKey{endKeyBytes_, pageText};
    auto onLine = [&](std::string_view line) {
        ++lineNumber;
        if (!host.ProcessEvents())
            throw RunStopped();
        const KeysFound keys = byteSearch ? KeysFound{startKey.InLine(line), endKey.InLine(line)} : FindKeys(line);
        if (keys.Start) {
            if (open && profile_.Options.EndAtStart)
                onBlock(static_cast<const StringList&>(block_));
            else if (open)
                onDropped(openedAt);
            ClearBlock();
            open = true;
            openedAt = lineNumber;
        }
        if (open && keys.End) {
            AppendToBlock(TrimView(line));
            open = false;
            onBlock(static_cast<const StringList&>(block_));
            return;
        }
        if (open) {
            if (auto trimmed = TrimView(line); !trimmed.empty())
                AppendToBlock(trimmed);
        }
    };
    ForEachLine(pageText, onLine);
    if (open)
        onDropped(openedAt);
}

} // namespace tw
