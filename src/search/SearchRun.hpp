#pragma once
// The search run: one listing page per destination, cut into blocks by the profile's start and end
// keys, each finished block handed to the evaluation; hits counted; the result list finished.
#include "search/BlockEvaluator.hpp"
#include "search/RunErrors.hpp"
#include "search/RunInputs.hpp"
#include "search/SearchHost.hpp"
#include "search/profile/SiteProfile.hpp"
#include "text/CodePage.hpp"
#include "text/Text.hpp"

#include <string>
#include <string_view>

namespace tw {

inline constexpr std::string_view kSeparatorLine = "--------------------------------";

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

} // namespace tw
