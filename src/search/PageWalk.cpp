#include "search/PageWalk.hpp"

#include "net/StatusError.hpp"
#include "search/PageSpread.hpp"
#include "search/RunErrors.hpp"

#include <cstring>
#include <memory>
#include <optional>
#include <system_error>
#include <type_traits>
#include <vector>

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
      endKey_(codePage.FromUtf16(profile.EndKey)), codePage_(codePage),
      spread_(inputs.Spread.value_or(MachineSpread())) {
    const SiteOptions& options = profile.Options;
    if (pageAddress_.ByDate()) {
        const std::string format = codePage.FromUtf16(options.DateFormat);
        const CalendarDay today = inputs.Today.value_or(LocalToday());
        for (const std::string& piece : dates_)
            addressDates_.emplace_back(FormatDatePiece(piece, format, today));
    } else {
        addressDates_.emplace_back(std::nullopt);
    }
    if (!options.PageNext.empty() && options.Json && !options.JsonStart.empty())
        throw Error("[options] pagenext with json reads the whole page as JSON: it does not go with jsonstart");
    if (!options.PageNext.empty() && !options.Json)
        nextPattern_.emplace(codePage.FromUtf16(options.PageNext), codePage);
}

namespace {

// 'title' cut to the characters a note quotes.
std::string NoteTitle(std::string_view title, const CodePage& codePage) {
    std::u16string text = codePage.ToUtf16(TrimView(title));
    if (text.size() <= kNoteTitleCharacters)
        return std::string(TrimView(title));
    std::size_t end = 0;
    for (std::size_t characters = 0; end < text.size() && characters < kNoteTitleCharacters; ++characters)
        end += end + 1 < text.size() && text[end] >= 0xD800 && text[end] <= 0xDBFF ? 2 : 1;
    text.resize(end);
    return codePage.FromUtf16(text);
}

} // namespace

std::string PageWalk::WarmUpAddress() {
    if (profile_.Options.WarmUp.empty())
        return {};
    const bool paged = profile_.Options.Pages > 0;
    return PageAddress(profile_.Options.WarmUp, profile_, codePage_)
        .Build(host_.DepartureText(), destinations_.empty() ? std::string() : destinations_.front(),
               paged ? std::optional<long long>(PageNumber(profile_.Options, 0)) : std::nullopt,
               addressDates_.empty() ? std::nullopt : addressDates_.front());
}

std::string PageWalk::PageBodyFor(std::string_view destination, std::optional<long long> number,
                                  std::optional<std::string_view> next, std::optional<std::string_view> date) {
    return pageBody_->Build(host_.DepartureText(), destination, number, next, date);
}

void PageWalk::FetchPage(PageFetcher& fetcher, const PageStart& page, std::string& text,
                         std::optional<std::string_view> next, std::optional<std::string_view> date) {
    if (!warmUp_)
        warmUp_ = WarmUpAddress();
    std::optional<std::string> body;
    if (pageBody_)
        body = PageBodyFor(page.Destination, page.Number, next, date);
    fetcher.FetchPage(PageRequest{page.Address, body ? &*body : nullptr, *warmUp_}, text);
}

void PageWalk::WalkDestinations(PageFetcher& fetcher, std::optional<long long> onlyPage) {
    std::unordered_set<std::string> readAddresses; // each address is fetched once in a walk
    for (const auto& destination : destinations_)
        for (const std::optional<std::string>& date : addressDates_)
            WalkPagesOf(fetcher, destination, date, onlyPage, readAddresses);
}

void PageWalk::WalkPagesOf(PageFetcher& fetcher, const std::string& destination, const std::optional<std::string>& date,
                           std::optional<long long> onlyPage, std::unordered_set<std::string>& readAddresses) {
    const bool paged = profile_.Options.Pages > 0 || onlyPage;
    const int count = onlyPage ? 1 : PagesPerDestination(profile_.Options);
    const bool cursor = !profile_.Options.PageNext.empty();
    // With 'pages' each destination has several pages; a page without a block ends them.
    previousBlocks_.clear();
    seenTokens_.clear(); // the same token may name another page for another destination
    std::string address;
    std::optional<std::string> next; // with pagenext: the token the page before named
    for (int index = 0; index < count; ++index) {
        const std::optional<long long> number =
            paged ? std::optional<long long>(onlyPage.value_or(PageNumber(profile_.Options, index))) : std::nullopt;
        const std::string name =
            destination + (date ? ", " + *date : "") + (number ? ", page " + std::to_string(*number) : "");
        address = next ? pageAddress_.BuildNext(host_.DepartureText(), destination, number, *next, address, date)
                       : pageAddress_.Build(host_.DepartureText(), destination, number, date);
        // A page read already in this walk was judged for this destination too, and so were the
        // pages after it. A POST page is the same page only with the same body.
        const std::optional<std::string_view> nextToken = next ? std::optional<std::string_view>(*next) : std::nullopt;
        const std::optional<std::string_view> datePiece = date ? std::optional<std::string_view>(*date) : std::nullopt;
        std::string request = address;
        if (pageBody_)
            request.append(1, '\0').append(PageBodyFor(destination, number, nextToken, datePiece));
        if (!readAddresses.insert(std::move(request)).second)
            return;
        const PageStart page{destination, number, name, address, {}};
        observer_.PageBegins(page);
        PageOutcome outcome = WalkPage(fetcher, page, index > 0, index + 1 == count && !onlyPage, index + 1 < count,
                                       nextToken, datePiece);
        if (outcome.Blocks == 0 || outcome.EndsPages || (cursor && !outcome.Next))
            return;
        if (cursor)
            seenTokens_.insert(*outcome.Next);
        next = std::move(outcome.Next);
    }
}

PageWalk::PageOutcome PageWalk::WalkPage(PageFetcher& fetcher, const PageStart& page, bool later, bool last,
                                         bool followed, std::optional<std::string_view> next,
                                         std::optional<std::string_view> date) {
    std::string& text = fetcher.PageBuffer();
    const std::string address(page.Address);
    try {
        FetchPage(fetcher, page, text, next, date);
    } catch (const net::StatusError& e) {
        if (!later) // the first page's error ends the run, as any failed request does, with the site's wish to wait
            throw SearchError(e.what(), "in the page request for " + std::string(page.Name) + " (" + address + ")",
                              e.Wait());
        // A site that answers an error status past a destination's last page: its pages end here.
        PageReport report;
        report.Destination = page.Name;
        report.Address = page.Address;
        report.StartKey = startKey_;
        report.EndKey = endKey_;
        report.ReadAs = profile_.Options.PageCharset;
        report.EndsPages = PageReport::PagesEnd::ErrorStatus;
        report.ErrorStatus = e.what();
        observer_.PageRead(report);
        return {0, true, std::nullopt};
    } catch (const RunStopped&) {
        throw;
    } catch (const Error& e) {
        throw SearchError(e.what(), "in the page request for " + std::string(page.Name) + " (" + address + ")");
    }
    // Asked before the page's listings fetch their own pages with the same fetcher.
    const std::string base = fetcher.FinalAddress(address);
    PageStart fetched = page;
    fetched.Base = base;
    return GatherPage(text, fetcher.LastContentType(), fetcher.LastCompressedUnasked(), fetched, true, last, followed);
}

std::size_t PageWalk::ReadAddress(PageFetcher& fetcher, const PageStart& page) {
    std::string& text = fetcher.PageBuffer();
    const std::string address(page.Address);
    try {
        FetchPage(fetcher, page, text);
    } catch (const RunStopped&) {
        throw;
    } catch (const Error& e) {
        const auto* refused = dynamic_cast<const net::StatusError*>(&e);
        throw SearchError(e.what(), "in the page request for " + std::string(page.Name) + " (" + address + ")",
                          refused ? refused->Wait() : std::nullopt);
    }
    // Asked before the page's listings fetch their own pages with the same fetcher.
    const std::string base = fetcher.FinalAddress(address);
    PageStart fetched = page;
    fetched.Base = base;
    return GatherPage(text, fetcher.LastContentType(), fetcher.LastCompressedUnasked(), fetched, false).Blocks;
}

std::size_t PageWalk::ReadPage(std::string& text, std::string_view contentType, const PageStart& page) {
    return GatherPage(text, contentType, false, page, false).Blocks;
}

template <typename OnDropped, typename OnJudged>
bool PageWalk::GatherSideBySide(std::string_view text, bool keys, bool holdsBack, OnDropped& onDropped,
                                OnJudged& onJudged) {
    if (profile_.Options.Json || spread_.Threads < 2)
        return false;
    // More pieces than threads, so that settling the first pieces goes on beside judging the last.
    constexpr std::size_t kPiecesPerThread = 4;
    std::vector<std::size_t> starts = PieceStarts(text, spread_.Threads * kPiecesPerThread, spread_.PieceBytes);
    if (starts.size() < 2)
        return false;
    std::vector<std::unique_ptr<BlockPrejudger>> judges; // one a thread
    for (std::size_t thread = 0; thread < std::min(spread_.Threads, starts.size()); ++thread) {
        judges.push_back(evaluator_.MakePrejudger());
        if (!judges.back())
            return false;
    }
    std::optional<PieceWorkers> workers;
    try {
        workers.emplace(profile_, codePage_, text, std::move(starts), std::move(judges), destinations_, dates_, keys);
    } catch (const std::system_error&) {
        return false; // no thread to be had: the page is read line after line
    }
    const auto poll = [&] {
        if (!host_.ProcessEvents())
            throw RunStopped();
    };
    std::size_t lines = 0; // of the pieces before
    for (std::size_t k = 0; k < workers->Pieces(); ++k) {
        PieceResult& piece = workers->Wait(k, poll);
        if (piece.Error)
            std::rethrow_exception(piece.Error);
        piece.Replay([&](std::size_t line) { onDropped(lines + line); },
                     [&](PrejudgedBlock& block, std::uint64_t key) { onJudged(block, [key] { return key; }); });
        const BlockGatherer::PieceEnd end = piece.End;
        if (!holdsBack) // (a block held back keeps its findings until it is settled or the page ends)
            workers->Release(k);
        if (end.Nul) // the page ends there
            break;
        lines += end.Lines;
    }
    return true;
}

PageWalk::PageOutcome PageWalk::GatherPage(std::string& text, std::string_view contentType, bool compressedUnasked,
                                           const PageStart& page, bool walked, bool last, bool followed) {
    const auto at = [&] {
        return std::string(page.Name) + (page.Address.empty() ? "" : " (" + std::string(page.Address) + ")");
    };
    PageFacts facts;
    try {
        facts = reshaper_.Reshape(text, contentType);
    } catch (const Error& e) {
        throw SearchError(e.what(), "in the page for " + at());
    }
    evaluator_.ReadingPage(page.Name, page.Base.empty() ? page.Address : page.Base);
    std::size_t blocks = 0, dropped = 0;
    PageReport report;
    std::string firstRejectedTitle;
    // Judges the page's block number 'number' with 'judge' (true: a hit), counting what it found.
    const auto judgeBlock = [&](std::size_t number, auto&& judge) {
        const auto where = [&] {
            return "block " + std::to_string(number) + " of the page for " + std::string(page.Name);
        };
        try {
            ++report.Judged;
            if (judge()) {
                ++hits_;
                ++report.Hits;
                return;
            }
            const BlockVerdict verdict = evaluator_.LastVerdict();
            ++report.Rejected[static_cast<std::size_t>(verdict)];
            if (report.Judged - report.Hits == 1) {
                report.FirstRejected = verdict;
                firstRejectedTitle = NoteTitle(evaluator_.LastTitle(), codePage_);
            }
        } catch (const RuleError& e) {
            throw SearchError(e.what(), "in " + e.Rule() + ", " + where());
        } catch (const Error& e) {
            throw SearchError(e.what(), "in " + where());
        }
    };
    // A block is one the gatherer hands over (judged here) or one judged apart (settled here).
    const auto judgeItem = [&](auto& item, std::size_t number) {
        if constexpr (std::is_same_v<std::decay_t<decltype(item)>, PrejudgedBlock>) {
            // Most blocks of a large page were rejected on their own and left nothing to settle:
            // they are counted here, unless one is the first rejected, whose title a note quotes.
            if (!item.Facts && item.Verdict != BlockVerdict::Hit && report.Judged > report.Hits) {
                ++report.Judged;
                ++report.Rejected[static_cast<std::size_t>(item.Verdict)];
                return;
            }
            judgeBlock(number, [&] { return evaluator_.Settle(item); });
        } else
            judgeBlock(number, [&] { return evaluator_.EvaluateBlock(item, destinations_, dates_); });
    };
    // While every block so far was a block of the page before, the blocks wait here: the page may
    // be that page again.
    pageBlocks_.clear();
    bool samePage = walked && !previousBlocks_.empty();
    const bool keysWanted = walked && (samePage || followed); // only while samePage holds, or with 'followed'
    std::vector<StringList> heldBack;
    std::vector<PrejudgedBlock> heldBackJudged;
    const auto onBlockInOrder = [&](auto& item, auto&& keyOf) {
        ++blocks;
        // A block's key is wanted only to compare it with the page before and for a page after.
        if (walked && (samePage || followed)) {
            const std::uint64_t key = keyOf();
            if (followed)
                pageBlocks_.insert(key);
            if (samePage && previousBlocks_.count(key) != 0) {
                if constexpr (std::is_same_v<std::decay_t<decltype(item)>, PrejudgedBlock>)
                    heldBackJudged.push_back(item);
                else
                    heldBack.push_back(item);
                return;
            }
            if (samePage) {
                samePage = false;
                for (std::size_t i = 0; i < heldBack.size(); ++i)
                    judgeItem(heldBack[i], i + 1);
                for (std::size_t i = 0; i < heldBackJudged.size(); ++i)
                    judgeItem(heldBackJudged[i], i + 1);
                heldBack.clear();
                heldBack.shrink_to_fit();
                heldBackJudged.clear();
            }
        }
        judgeItem(item, blocks);
    };
    const auto onBlock = [&](const StringList& block) { onBlockInOrder(block, [&] { return BlockKey(block); }); };
    const auto onDropped = [&](std::size_t line) {
        ++dropped;
        observer_.BlockDropped(line);
    };
    if (!GatherSideBySide(text, keysWanted, samePage, onDropped, onBlockInOrder))
        gatherer_.Gather(text, host_, onBlock, onDropped);
    if (walked)
        previousBlocks_.swap(pageBlocks_);
    samePage = samePage && blocks > 0;
    // The next page the page names, unless it was followed before in this walk.
    std::optional<std::string> next;
    if (walked && !profile_.Options.PageNext.empty()) {
        try {
            next = nextPattern_ ? nextPattern_->Find(text) : std::move(facts.NextToken);
        } catch (const Error& e) {
            throw SearchError(e.what(), "in [options] pagenext, the page for " + at());
        }
        if (next && seenTokens_.count(*next) != 0)
            next.reset();
    }
    report.FirstRejectedTitle = firstRejectedTitle;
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
    if (profile_.Options.Json)
        report.Json = *profile_.Options.Json;
    report.CompressedUnasked = compressedUnasked;
    if (samePage)
        report.EndsPages = PageReport::PagesEnd::SamePage;
    else if (next && last && blocks > 0)
        report.EndsPages = PageReport::PagesEnd::PagesLimit;
    report.Pages = profile_.Options.Pages;
    observer_.PageRead(report);
    return {blocks, samePage, std::move(next)};
}

} // namespace tw
