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

// Judges one block: true when it was accepted and written to the result list.
class BlockEvaluator {
public:
    virtual ~BlockEvaluator() = default;
    virtual bool EvaluateBlock(const StringList& block, const StringList& destinations, const StringList& dates) = 0;
};

// The user's "|"-separated inputs: n delimiters give n + 1 items, untrimmed; "" gives one empty item.
StringList SplitByDelimiter(std::string_view text, char delimiter);

// The page address: DataUrl with every "[FROMCITY]" replaced by 'departure', then every
// "[DESCITY]" by 'destination'; both inserted as they stand.
std::string BuildPageAddress(const SiteProfile& profile, std::string_view departure, std::string_view destination,
                             const CodePage& codePage);

// Gathers the blocks of one decoded page, calling 'onBlock' for each finished block. Calls
// host.ProcessEvents() before every line and throws RunStopped when it returns false.
// Block lines are trimmed; blank lines inside a block are left out; the end line is always kept.
// The profile must outlive the gatherer.
class BlockGatherer {
public:
    BlockGatherer(const SiteProfile& profile, const CodePage& codePage);
    template <typename OnBlock> void Gather(std::string_view pageText, SearchHost& host, OnBlock&& onBlock);

private:
    struct KeysFound {
        bool Start = false;
        bool End = false;
    };
    // Which keys the line holds, as read before trimming; an empty key is in no line.
    KeysFound FindKeys(std::string_view line) const;
    const SiteProfile& profile_;
    CodePage codePage_;
    std::string startKeyBytes_; // the keys in the code page, for the UTF-8 byte search
    std::string endKeyBytes_;
};

struct RunInputs {
    std::string DestinationText; // Edit_Dest, read once per run
    std::string DateText;        // Edit_Date, read once per run
};

// One search run. Empties the result list, fetches and gathers every destination's page and hands
// each block to 'evaluator'; however the run ends, the top separator line is inserted, the list is
// scrolled to its top and, with hits, the balloon "票" / "有N张票" is shown. An error then passes
// on to the caller; the hits written before it stay. Returns the hit count.
int RunSearch(const SiteProfile& profile, const RunInputs& inputs, SearchHost& host, PageFetcher& fetcher,
              BlockEvaluator& evaluator, const CodePage& codePage);

class Collation;

// The whole run as the window and the command-line tool use it: RunSearch with the record
// evaluation (columns, acceptance, output) and this run's own repeat sets.
int RunSearch(const SiteProfile& profile, const RunInputs& inputs, SearchHost& host, PageFetcher& fetcher,
              const CodePage& codePage, const Collation& collation);

// ---- template implementation ------------------------------------------------------------------

template <typename OnBlock> void BlockGatherer::Gather(std::string_view pageText, SearchHost& host, OnBlock&& onBlock) {
    StringList block;
    bool open = false;
    ForEachLine(pageText, [&](std::string_view line) {
        if (!host.ProcessEvents())
            throw RunStopped();
        const KeysFound keys = FindKeys(line);
        if (keys.Start) {
            block.clear();
            open = true;
        }
        if (open && keys.End) {
            block.emplace_back(TrimView(line));
            open = false;
            onBlock(block);
            return;
        }
        if (open) {
            if (auto trimmed = TrimView(line); !trimmed.empty())
                block.emplace_back(trimmed);
        }
    });
}

} // namespace tw
