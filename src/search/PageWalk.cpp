#include "search/PageWalk.hpp"

#include "search/RunErrors.hpp"

namespace tw {

PageWalk::PageWalk(const SiteProfile& profile, const RunInputs& inputs, SearchHost& host, BlockEvaluator& evaluator,
                   WalkObserver& observer, const CodePage& codePage)
    : profile_(profile), host_(host), evaluator_(evaluator), observer_(observer), reshaper_(profile, codePage),
      pageAddress_(profile, codePage),
      pageBody_(profile.Options.PostBody.empty()
                    ? std::nullopt
                    : std::optional<PageBody>(std::in_place, profile, pageAddress_, codePage)),
      gatherer_(profile, codePage), destinations_(SplitByDelimiter(inputs.DestinationText, '|')),
      dates_(SplitByDelimiter(inputs.DateText, '|')), startKey_(codePage.FromUtf16(profile.StartKey)),
      endKey_(codePage.FromUtf16(profile.EndKey)), codePage_(codePage) {}

std::string PageWalk::WarmUpAddress() {
    if (profile_.Options.WarmUp.empty())
        return {};
    const bool paged = profile_.Options.Pages > 0;
    return PageAddress(profile_.Options.WarmUp, profile_, codePage_)
        .Build(host_.DepartureText(), destinations_.empty() ? std::string() : destinations_.front(),
               paged ? std::optional<long long>(PageNumber(profile_.Options, 0)) : std::nullopt);
}

void PageWalk::FetchPage(PageFetcher& fetcher, const PageStart& page, std::string& text,
                         std::optional<std::string_view> next, std::optional<std::string_view> date) {
    if (!warmUp_)
        warmUp_ = WarmUpAddress();
    std::optional<std::string> body;
    if (pageBody_)
        body = pageBody_->Build(host_.DepartureText(), page.Destination, page.Number, next, date);
    fetcher.FetchPage(PageRequest{page.Address, body ? &*body : nullptr, *warmUp_}, text);
}

void PageWalk::WalkDestinations(PageFetcher& fetcher, std::optional<long long> onlyPage) {
    const bool paged = profile_.Options.Pages > 0 || onlyPage;
    const int count = onlyPage ? 1 : PagesPerDestination(profile_.Options);
    for (const auto& destination : destinations_) {
        // With 'pages' each destination has several pages; a page without a block ends them.
        for (int index = 0; index < count; ++index) {
            const std::optional<long long> number =
                paged ? std::optional<long long>(onlyPage.value_or(PageNumber(profile_.Options, index))) : std::nullopt;
            const std::string name = number ? destination + ", page " + std::to_string(*number) : destination;
            const std::string address = pageAddress_.Build(host_.DepartureText(), destination, number);
            const PageStart page{destination, number, name, address};
            observer_.PageBegins(page);
            if (ReadAddress(fetcher, page) == 0)
                break;
        }
    }
}

std::size_t PageWalk::ReadAddress(PageFetcher& fetcher, const PageStart& page) {
    std::string& text = fetcher.PageBuffer();
    const std::string address(page.Address);
    try {
        FetchPage(fetcher, page, text);
    } catch (const RunStopped&) {
        throw;
    } catch (const Error& e) {
        throw SearchError(e.what(), "in the page request for " + std::string(page.Name) + " (" + address + ")");
    }
    return ReadPage(text, fetcher.LastContentType(), page);
}

std::size_t PageWalk::ReadPage(std::string& text, std::string_view contentType, const PageStart& page) {
    const auto at = [&] {
        return std::string(page.Name) + (page.Address.empty() ? "" : " (" + std::string(page.Address) + ")");
    };
    PageFacts facts;
    try {
        facts = reshaper_.Reshape(text, contentType);
    } catch (const Error& e) {
        throw SearchError(e.what(), "in the page for " + at());
    }
    std::size_t blocks = 0, dropped = 0;
    const auto onBlock = [&](const StringList& block) {
        ++blocks;
        const auto where = [&] {
            return "block " + std::to_string(blocks) + " of the page for " + std::string(page.Name);
        };
        try {
            if (evaluator_.EvaluateBlock(block, destinations_, dates_))
                ++hits_;
        } catch (const RuleError& e) {
            throw SearchError(e.what(), "in " + e.Rule() + ", " + where());
        } catch (const Error& e) {
            throw SearchError(e.what(), "in " + where());
        }
    };
    const auto onDropped = [&](std::size_t line) {
        ++dropped;
        observer_.BlockDropped(line);
    };
    gatherer_.Gather(text, host_, onBlock, onDropped);
    PageReport report;
    report.Destination = page.Name;
    report.Address = page.Address;
    report.Blocks = blocks;
    report.StartLines = blocks + dropped;
    report.StartKey = startKey_;
    report.EndKey = endKey_;
    report.DeclaredCharset = facts.DeclaredCharset;
    report.ReadAs = profile_.Options.PageCharset;
    report.CharsetDiffers = facts.CharsetDiffers;
    report.NoListings = facts.NoListings;
    observer_.PageRead(report);
    return blocks;
}

} // namespace tw
