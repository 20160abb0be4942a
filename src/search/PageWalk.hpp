#pragma once
// The walk over a run's pages, the one piece that `search`, `blocks`, the window and the watcher
// drive: for every destination its pages (with the profile's 'pages' page after page, up to the
// first without a block), each page's address built, the page fetched, reshaped, cut into blocks
// and each block handed to the evaluation. Each address is fetched once per walk: a destination
// whose page has the address of a page already read shares that page (every block is judged for
// every destination), and its pages end there. A destination's pages also end, and the walk goes
// on, at a page after the first that answers an error status, and at a page whose blocks are all
// blocks of the page before it (a site that answers every page number with the same page; its
// blocks are not judged again). A site that searches by date ("[DATE]" in the address) has these
// pages for each date piece in turn. With pagenext each later page's address is the one the page before
// named (nexturl); a page that names none, or one named before for this destination, ends its
// pages. What happens on each page goes to a WalkObserver. The
// walk neither empties nor finishes the result list, nor announces: that is the run's end
// (FinishRun in SearchRun.hpp). Tested by SearchRunTest.cpp and, against `blocks`, PagedSiteTest.cpp.
#include "search/BlockEvaluator.hpp"
#include "search/RunInputs.hpp"
#include "search/SearchHost.hpp"
#include "search/page/BlockGatherer.hpp"
#include "search/page/NextPage.hpp"
#include "search/page/PageAddress.hpp"
#include "search/page/PageRequest.hpp"
#include "search/page/PageReshape.hpp"
#include "search/profile/SiteProfile.hpp"
#include "text/CodePage.hpp"
#include "text/Text.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tw {

// A page about to be read. Texts are valid only during the call.
struct PageStart {
    std::string_view Destination;    // as typed in the destination box
    std::optional<long long> Number; // its [PAGE] number when the address has one
    std::string_view Name;           // how reports and errors name it: "上海", "上海, page 2"
    std::string_view Address;        // the address fetched; empty for a page read from a file
    std::string_view Base;           // what the page's relative links are read against; empty: Address
};

// Who drives the walk and wants to see it. Every call has a default that ignores it.
class WalkObserver {
public:
    virtual ~WalkObserver() = default;
    // A page of a destination is about to be fetched.
    virtual void PageBegins(const PageStart& /*page*/) {}
    // The 1-based page line of a start line whose block was dropped before an end line.
    virtual void BlockDropped(std::size_t /*line*/) {}
    // The page has been gathered: what it gave.
    virtual void PageRead(const PageReport& /*report*/) {}
};

class PageWalk {
public:
    // Throws the profile's unknown page or address character set, and pagenext with json and
    // jsonstart, before anything is read.
    // 'profile', 'host', 'evaluator' and 'observer' must outlive the walk. Blocks go to 'evaluator',
    // judged for the inputs' destinations and dates; the gatherer lets events through with 'host'
    // and the address takes its departure.
    PageWalk(const SiteProfile& profile, const RunInputs& inputs, SearchHost& host, BlockEvaluator& evaluator,
             WalkObserver& observer, const CodePage& codePage);

    // Every destination's pages, fetched with 'fetcher'. With 'onlyPage' each destination's one
    // page of that number. Errors pass on as SearchError with where they arose (an error status
    // past a destination's first page only ends its pages); RunStopped as it is.
    void WalkDestinations(PageFetcher& fetcher, std::optional<long long> onlyPage = std::nullopt);
    // One page fetched from 'page.Address'; returns its block count.
    std::size_t ReadAddress(PageFetcher& fetcher, const PageStart& page);
    // One page whose body (bytes as received) is in 'text', reshaped there; returns its block count.
    std::size_t ReadPage(std::string& text, std::string_view contentType, const PageStart& page);

    // The hits so far: blocks the evaluation accepted, also after an error ended the walk.
    int Hits() const { return hits_; }

private:
    // What one page of a destination's walk gave.
    struct PageOutcome {
        std::size_t Blocks = 0;
        bool EndsPages = false;          // the destination's pages end here (an error status, the same page again)
        std::optional<std::string> Next; // with pagenext: the token of the next page, not seen before
    };
    // The pages of one destination (and date piece, for a site that searches by date), as
    // WalkDestinations says; 'readAddresses' the addresses fetched in the walk so far.
    void WalkPagesOf(PageFetcher& fetcher, const std::string& destination, const std::optional<std::string>& date,
                     std::optional<long long> onlyPage, std::unordered_set<std::string>& readAddresses);
    // A destination's page fetched and read; 'later' for a page after its first, 'last' for the
    // last that 'pages' allows, 'followed' when the walk may read another page of the destination
    // after it. 'next' and 'date' as for FetchPage.
    PageOutcome WalkPage(PageFetcher& fetcher, const PageStart& page, bool later, bool last, bool followed,
                         std::optional<std::string_view> next, std::optional<std::string_view> date);
    // ReadPage; 'compressedUnasked' when the page came compressed unasked (for its report);
    // 'walked' for a page of a destination's walk, whose blocks are held back while they are all
    // blocks of the page before it (their keys in previousBlocks_) and are dropped when the whole
    // page is, and whose next page's token is looked for; 'last' and 'followed' as for WalkPage
    // (the blocks' keys are kept for the next page only when one may follow).
    PageOutcome GatherPage(std::string& text, std::string_view contentType, bool compressedUnasked,
                           const PageStart& page, bool walked, bool last = false, bool followed = false);
    // A page large enough to cut into pieces, read with a judge that prejudges (PageSpread.hpp) and
    // without json: its pieces gathered and judged side by side, and in page order every block
    // handed to 'onJudged' (a PrejudgedBlock and a function giving its key) and every dropped start
    // line to 'onDropped'; 'keys' asks for the blocks' keys, 'holdsBack' when blocks may be held
    // back to be settled later. False, having done nothing, for a page that is read one line after
    // another (Gather).
    template <typename OnDropped, typename OnJudged>
    bool GatherSideBySide(std::string_view text, bool keys, bool holdsBack, OnDropped& onDropped, OnJudged& onJudged);
    // The page's request as the profile makes it (its POST body, the warm-up page), fetched into
    // 'text'. 'next' and 'date': the next page's token and the date piece the page's address was
    // built with, where it was; the POST body puts them in too.
    void FetchPage(PageFetcher& fetcher, const PageStart& page, std::string& text,
                   std::optional<std::string_view> next = std::nullopt,
                   std::optional<std::string_view> date = std::nullopt);
    // The warm-up page's address: warmup with dataurl's placeholders, "[DESCITY]" the first
    // destination, "[PAGE]" the first page's number; empty without warmup.
    std::string WarmUpAddress();
    // With postbody: the POST body of a page of 'destination'.
    std::string PageBodyFor(std::string_view destination, std::optional<long long> number,
                            std::optional<std::string_view> next, std::optional<std::string_view> date);

    const SiteProfile& profile_;
    SearchHost& host_;
    BlockEvaluator& evaluator_;
    WalkObserver& observer_;
    const PageReshaper reshaper_;
    const PageAddress pageAddress_;
    const std::optional<PageBody> pageBody_; // with postbody
    std::optional<std::string> warmUp_;      // WarmUpAddress, once it was built
    BlockGatherer gatherer_;
    const StringList destinations_;
    const StringList dates_;
    std::vector<std::optional<std::string>> addressDates_; // what "[DATE]" becomes, a page per piece; none: no [DATE]
    const std::string startKey_;                           // the profile's keys in the code page, for the page report
    const std::string endKey_;
    const CodePage codePage_;
    const JudgingSpread spread_;
    int hits_ = 0;
    std::unordered_set<std::uint64_t> previousBlocks_; // a key of each block of the page before
    std::unordered_set<std::uint64_t> pageBlocks_;     // the same for the page being read
    std::optional<NextPagePattern> nextPattern_;       // pagenext without json
    std::unordered_set<std::string> seenTokens_;       // the next pages' tokens followed for this destination
};

} // namespace tw
