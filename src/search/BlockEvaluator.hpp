#pragma once
// The judge a run hands each finished block to.
#include "text/Text.hpp"

#include <string_view>

namespace tw {

// Judges one block: true when it was accepted and written to the result list.
class BlockEvaluator {
public:
    virtual ~BlockEvaluator() = default;
    virtual bool EvaluateBlock(const StringList& block, const StringList& destinations, const StringList& dates) = 0;
    // The blocks of a page follow: the page's name ("上海, page 2") and the address its relative
    // links are read against (empty: none known). Texts valid only during the call. By default
    // ignored.
    virtual void ReadingPage(std::string_view /*name*/, std::string_view /*base*/) {}
};

} // namespace tw
