#include "search/SearchRun.hpp"

#include "alerts/Announcement.hpp"
#include "search/PageWalk.hpp"
#include "search/record/RecordEvaluator.hpp"

namespace tw {

namespace {

// Hands each page's report on to the host.
class HostPages : public WalkObserver {
public:
    explicit HostPages(SearchHost& host) : host_(host) {}
    void PageRead(const PageReport& report) override { host_.PageRead(report); }

private:
    SearchHost& host_;
};

} // namespace

void FinishRun(SearchHost& host, int hits, const CodePage& codePage) {
    host.InsertResultAtTop(kSeparatorLine);
    host.ScrollResultsToTop();
    if (hits > 0)
        host.AnnounceHits(codePage.FromUtf16(kHitsTitle), codePage.FromUtf16(HitsHint(hits, false)));
}

int RunSearch(const SiteProfile& profile, const RunInputs& inputs, SearchHost& host, PageFetcher& fetcher,
              BlockEvaluator& evaluator, const CodePage& codePage) {
    HostPages pages(host);
    PageWalk walk(profile, inputs, host, evaluator, pages, codePage); // may refuse a character set
    host.ClearResults();
    // The run is finished on every way out of the walk; a failing host there must not replace the
    // walk's own error, and never did end a run that went well.
    const auto finish = [&] {
        try {
            FinishRun(host, walk.Hits(), codePage);
        } catch (...) {
        }
    };
    try {
        walk.WalkDestinations(fetcher);
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return walk.Hits();
}

int RunSearch(const SiteProfile& profile, const RunInputs& inputs, SearchHost& host, PageFetcher& fetcher,
              const CodePage& codePage, const Collation& collation, PageFetcher* detailFetcher) {
    RecordEvaluator evaluator(profile, host, codePage, collation, detailFetcher ? detailFetcher : &fetcher);
    return RunSearch(profile, inputs, host, fetcher, evaluator, codePage);
}

} // namespace tw
