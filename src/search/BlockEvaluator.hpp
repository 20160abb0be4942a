#pragma once
// The judge a run hands each finished block to.
#include "text/Text.hpp"

namespace tw {

// Judges one block: true when it was accepted and written to the result list.
class BlockEvaluator {
public:
    virtual ~BlockEvaluator() = default;
    virtual bool EvaluateBlock(const StringList& block, const StringList& destinations, const StringList& dates) = 0;
};

} // namespace tw
