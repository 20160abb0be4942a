#pragma once
// The judge a run hands each finished block to.
#include "text/Text.hpp"

#include <cstddef>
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
};

} // namespace tw
