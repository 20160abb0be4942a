#pragma once
// The search run: the page walk (PageWalk.hpp) over every destination's pages with the record
// evaluation, between emptying the result list and finishing it.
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

// The end of a run, however it ended: the top separator line inserted, the list scrolled to its
// top and, with 'hits', the balloon kHitsTitle / HitsHint (alerts/Announcement.hpp) shown through the
// host.
void FinishRun(SearchHost& host, int hits, const CodePage& codePage);

// One search run. Empties the result list, walks every destination's pages (PageWalk), handing each
// block to 'evaluator' and each page's report to host.PageRead, then finishes the run (FinishRun),
// however the walk ended. An error then passes on to the caller; the hits written before it stay.
// An unknown page or address character set ends the run before the list is emptied. Returns the
// hit count.
int RunSearch(const SiteProfile& profile, const RunInputs& inputs, SearchHost& host, PageFetcher& fetcher,
              BlockEvaluator& evaluator, const CodePage& codePage);

class Collation;

// The whole run as the window and the command-line tool use it: RunSearch with the record
// evaluation (columns, acceptance, output) and this run's own repeat sets. The listings' own pages
// ([options] detail) come from 'detailFetcher', or from 'fetcher' when it is null.
int RunSearch(const SiteProfile& profile, const RunInputs& inputs, SearchHost& host, PageFetcher& fetcher,
              const CodePage& codePage, const Collation& collation, PageFetcher* detailFetcher = nullptr);

} // namespace tw
