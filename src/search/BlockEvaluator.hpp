#pragma once
// The judge a run hands each finished block to.
#include "text/Text.hpp"

#include <cstddef>
#include <memory>
#include <string_view>

namespace tw {

// What the judge decided about a block, for the run's notes: a hit, or the stage that rejected it.
enum class BlockVerdict {
    Hit,
    AnotherJourney, // the title names no wanted journey (nor, maybe, a date)
    NoWantedDate,   // the title names the journey, but no wanted date
    Keyword,        // a keyword in the web address or telephone
    UrlRepeat,      // the web address was seen before in the run
    NoPhone,        // no telephone number
    PhoneRepeat,    // the telephone number was seen before in the run
    Excluded,       // a data-exclude rule
    BlockError,     // an error of the block alone (lenient)
    Unknown,        // a judge that does not tell
};
inline constexpr std::size_t kBlockVerdicts = static_cast<std::size_t>(BlockVerdict::Unknown) + 1;

// What a judge found of a block on its own (BlockPrejudger), for it to settle in page order.
class BlockPrejudgment {
public:
    virtual ~BlockPrejudgment() = default;
};
struct PrejudgedBlock {
    BlockVerdict Verdict = BlockVerdict::Unknown; // as the judge's own
    BlockPrejudgment* Facts = nullptr; // the judge's own, held by its piece's findings; none where it needs none
};
// What a prejudger found of the blocks of one piece of the page, held as long as they may be
// settled.
class PrejudgedPiece {
public:
    virtual ~PrejudgedPiece() = default;
};

// Judges blocks of the page being read as far as a block can be judged without the blocks before
// it, so that the blocks of a large page can be judged on several threads side by side. One
// prejudger serves one thread; it never touches the run's host.
class BlockPrejudger {
public:
    virtual ~BlockPrejudger() = default;
    // The blocks of a piece of the page follow (called before each piece's first block): what the
    // prejudger finds of them lives in what it returns (none: in the prejudger).
    virtual std::unique_ptr<PrejudgedPiece> PieceBegins() { return nullptr; }
    virtual void Prejudge(const StringList& block, const StringList& destinations, const StringList& dates,
                          PrejudgedBlock& out) = 0;
};

// Judges one block: true when it was accepted and written to the result list.
class BlockEvaluator {
public:
    virtual ~BlockEvaluator() = default;
    virtual bool EvaluateBlock(const StringList& block, const StringList& destinations, const StringList& dates) = 0;
    // The verdict of the last EvaluateBlock and the title it read (empty when it read none), valid
    // until the next call. By default Unknown and empty.
    virtual BlockVerdict LastVerdict() const { return BlockVerdict::Unknown; }
    virtual std::string_view LastTitle() const { return {}; }
    // The blocks of a page follow: the page's name ("上海, page 2") and the address its relative
    // links are read against (empty: none known). Texts valid only during the call. By default
    // ignored.
    virtual void ReadingPage(std::string_view /*name*/, std::string_view /*base*/) {}
    // A prejudger for the blocks of the page being read (after ReadingPage), made on the run's
    // thread; none (the default) when this judge judges blocks only one after another, in order.
    virtual std::unique_ptr<BlockPrejudger> MakePrejudger() { return nullptr; }
    // Finishes the judgement of a block one of this judge's prejudgers judged, in page order: as
    // EvaluateBlock of that block would have, with its verdict and title, its errors and its entry.
    virtual bool Settle(PrejudgedBlock& /*block*/) { return false; }
};

} // namespace tw
