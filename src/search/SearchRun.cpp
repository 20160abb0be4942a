#include "search/SearchRun.hpp"

#include "pattern/Pattern.hpp"
#include "search/page/BlockGatherer.hpp"
#include "search/page/PageAddress.hpp"
#include "search/page/PageReshape.hpp"
#include "search/record/RecordEvaluator.hpp"

namespace tw {

int RunSearch(const SiteProfile& profile, const RunInputs& inputs, SearchHost& host, PageFetcher& fetcher,
              BlockEvaluator& evaluator, const CodePage& codePage) {
    // An unknown page character set ends the run before it starts.
    const PageReshaper reshaper(profile, codePage);
    const PageAddress pageAddress(profile, codePage); // so does an unknown address character set
    host.ClearResults();
    int hits = 0;

    // The end-of-run steps, on every way out of the run.
    struct EndOfRun {
        SearchHost& host;
        const CodePage& codePage;
        const int& hits;
        ~EndOfRun() {
            try {
                host.InsertResultAtTop(kSeparatorLine);
                host.ScrollResultsToTop();
                if (hits > 0) {
                    std::u16string hint = u"有";
                    hint += Utf8ToUtf16(std::to_string(hits));
                    hint += u"张票";
                    host.AnnounceHits(codePage.FromUtf16(u"票"), codePage.FromUtf16(hint));
                }
            } catch (...) {
                // A failing host must not replace the run's own error.
            }
        }
    } endOfRun{host, codePage, hits};

    const StringList destinations = SplitByDelimiter(inputs.DestinationText, '|');
    const StringList dates = SplitByDelimiter(inputs.DateText, '|');
    BlockGatherer gatherer(profile, codePage);
    const std::string startKey = codePage.FromUtf16(profile.StartKey), endKey = codePage.FromUtf16(profile.EndKey);
    const bool paged = profile.Options.Pages > 0;
    for (const auto& destination : destinations) {
        // With 'pages' each destination has several pages; a page without a block ends them.
        for (int page = 0; page < PagesPerDestination(profile.Options); ++page) {
            const long long number = PageNumber(profile.Options, page);
            const std::string pageName = paged ? destination + ", page " + std::to_string(number) : destination;
            const std::string address = pageAddress.Build(host.DepartureText(), destination,
                                                          paged ? std::optional<long long>(number) : std::nullopt);
            std::string& text = fetcher.PageBuffer();
            try {
                fetcher.FetchInto(address, text);
            } catch (const RunStopped&) {
                throw;
            } catch (const Error& e) {
                throw SearchError(e.what(), "in the page request for " + pageName + " (" + address + ")");
            }
            PageFacts facts;
            try {
                facts = reshaper.Reshape(text, fetcher.LastContentType());
            } catch (const Error& e) {
                throw SearchError(e.what(), "in the page for " + pageName + " (" + address + ")");
            }
            std::size_t blockNumber = 0, dropped = 0;
            const auto onBlock = [&](const StringList& block) {
                ++blockNumber;
                const auto where = [&] {
                    return "block " + std::to_string(blockNumber) + " of the page for " + pageName;
                };
                try {
                    if (evaluator.EvaluateBlock(block, destinations, dates))
                        ++hits;
                } catch (const RuleError& e) {
                    throw SearchError(e.what(), "in " + e.Rule() + ", " + where());
                } catch (const Error& e) {
                    throw SearchError(e.what(), "in " + where());
                }
            };
            gatherer.Gather(text, host, onBlock, [&](std::size_t) { ++dropped; });
            PageReport report;
            report.Destination = pageName;
            report.Address = address;
            report.Blocks = blockNumber;
            report.StartLines = blockNumber + dropped;
            report.StartKey = startKey;
            report.EndKey = endKey;
            report.DeclaredCharset = facts.DeclaredCharset;
            report.ReadAs = profile.Options.PageCharset;
            report.CharsetDiffers = facts.CharsetDiffers;
            report.NoListings = facts.NoListings;
            host.PageRead(report);
            if (blockNumber == 0)
                break;
        }
    }
    return hits;
}

int RunSearch(const SiteProfile& profile, const RunInputs& inputs, SearchHost& host, PageFetcher& fetcher,
              const CodePage& codePage, const Collation& collation) {
    RecordEvaluator evaluator(profile, host, codePage, collation);
    return RunSearch(profile, inputs, host, fetcher, evaluator, codePage);
}

} // namespace tw
