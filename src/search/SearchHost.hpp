#pragma once
// What a search run needs of the world around it: the window (or the command-line tool) that holds
// the inputs and the result list, and the page request.
#include "search/BlockEvaluator.hpp"
#include "text/Text.hpp"

#include <array>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

// The most characters of a title a note quotes.
inline constexpr std::size_t kNoteTitleCharacters = 80;

// What a run found on one page, for a host that tells the user why a run found nothing. Texts are
// in the code page and valid only during the call.
struct PageReport {
    std::string_view Destination;
    std::string_view Address;   // the address fetched
    std::size_t Blocks = 0;     // blocks found and handed to the evaluation
    std::size_t StartLines = 0; // lines holding the start key
    std::string_view StartKey;  // the profile's keys
    std::string_view EndKey;
    std::string_view DeclaredCharset; // the character set the page declares; empty: none
    std::string_view ReadAs;          // the profile's pagecharset
    bool CharsetDiffers = false;      // the page declares a set other than the one it is read with
    std::string_view NoListings;      // a JSON page without listings: why; empty otherwise
    // Why the destination's pages end at this page although 'pages' allows more; none when they go
    // on or end as they always did (the last page, a page without a block).
    enum class PagesEnd {
        None,
        ErrorStatus, // a page after the first answered an error status (ErrorStatus); no blocks
        SamePage,    // every block of this page was a block of the page before it; none was evaluated
        PagesLimit,  // the page names a next page (pagenext), but it is the last that 'pages' allows
    };
    PagesEnd EndsPages = PagesEnd::None;
    std::string_view ErrorStatus; // the status line of a page that ended the pages with an error status
    int Pages = 0;                // the profile's 'pages'
    // The blocks judged (held-back repeats of the page before are not) and why those that were no
    // hit were rejected, counted by BlockVerdict; the first rejected block's verdict and title (at
    // most kNoteTitleCharacters characters).
    std::size_t Judged = 0;
    std::size_t Hits = 0;
    std::array<std::size_t, kBlockVerdicts> Rejected{};
    BlockVerdict FirstRejected = BlockVerdict::Unknown;
    std::string_view FirstRejectedTitle;
    // The profile's json path (empty: the top value); none without json.
    std::optional<std::string_view> Json;
    // The page came compressed (gzip or deflate) although no compression was asked for.
    bool CompressedUnasked = false;
};

// A listing's own page ([options] detail) that the run did not read into the listing, which kept
// the columns of its list page. Texts are in the code page and valid only during the call.
struct DetailReport {
    std::string_view Page;    // the list page, as the run names it ("上海", "上海, page 2")
    std::string_view Address; // the listing's page; empty for the limit
    std::string_view Failure; // why it could not be read; empty: the run reached its limit of pages
    int Limit = 0;            // [options] detailmax
};

// The run's view of the window. All texts are bytes in the code page.
class SearchHost {
public:
    virtual ~SearchHost() = default;
    // The departure box as it is now (untrimmed). Read anew for every destination and block.
    virtual std::string DepartureText() = 0;
    // The keyword list's lines as they are now.
    virtual StringList KeywordLines() = 0;
    // The same lines into 'lines', whose texts a host may reuse so that a run reads the list
    // without allocating; by default a copy of KeywordLines().
    virtual void ReadKeywordLines(StringList& lines) { lines = KeywordLines(); }
    // A number that changes whenever the keyword lines may have changed: a run reads the lines
    // again for a block only when the number differs from the one it read them at. 0 (the default)
    // means unknown: the lines are then read anew for every block.
    virtual std::uint64_t KeywordRevision() { return 0; }
    // Lets waiting window events through; called before every page line and while a page request
    // waits. Returns false when the run must stop (the window is closing).
    virtual bool ProcessEvents() = 0;

    // The result list.
    virtual void ClearResults() = 0;
    // Appends one entry; an entry with CR LF inside shows as several lines.
    virtual void AppendResult(std::string_view text) = 0;
    // Appends a hit's entry, its columns joined by CR LF ('text'), before its separator line.
    // 'url', 'phone' and 'title' are its web-address, telephone (with [options] phonedigits its
    // digits) and title columns, which a host that announces only new hits knows them by. By default the entry is
    // appended as any other.
    virtual void AppendHit(std::string_view text, std::string_view /*url*/, std::string_view /*phone*/,
                           std::string_view /*title*/) {
        AppendResult(text);
    }
    virtual void InsertResultAtTop(std::string_view line) = 0;
    virtual void ScrollResultsToTop() = 0;

    // Shows the hit balloon with its title and text.
    virtual void AnnounceHits(std::string_view title, std::string_view hint) = 0;

    // Called after each page has been gathered, with what the run found on it. By default ignored.
    virtual void PageRead(const PageReport& /*report*/) {}
    // A listing's own page that was not read into the listing. By default ignored.
    virtual void DetailPageSkipped(const DetailReport& /*report*/) {}
    // Whether a hit with this web address and telephone (as AppendHit would be given them) was
    // announced before, for a host that announces only new hits; by default not.
    virtual bool AnnouncedBefore(std::string_view /*url*/, std::string_view /*phone*/) { return false; }
};

// A host that shows nothing and never asks to stop: for tools that only cut pages into blocks.
class NullSearchHost : public SearchHost {
public:
    std::string DepartureText() override { return {}; }
    StringList KeywordLines() override { return {}; }
    bool ProcessEvents() override { return true; }
    void ClearResults() override {}
    void AppendResult(std::string_view) override {}
    void InsertResultAtTop(std::string_view) override {}
    void ScrollResultsToTop() override {}
    void AnnounceHits(std::string_view, std::string_view) override {}
};

// A page request as the site profile makes it. Texts are valid only during the call.
struct PageRequest {
    std::string_view Address;
    const std::string* PostBody = nullptr; // the page is asked for with a POST of this body; null: a GET
    std::string_view WarmUp;               // the address of the warm-up page ([options] warmup); empty: none
};

// The page request: the body of the page at 'address' (bytes as received), or an Error.
class PageFetcher {
public:
    virtual ~PageFetcher() = default;
    // The page of 'request' into 'body', as FetchInto. A fetcher that does not ask for pages itself
    // (a browser, page files) fetches the address alone, which it does by default.
    virtual void FetchPage(const PageRequest& request, std::string& body) {
        FetchInto(std::string(request.Address), body);
    }
    virtual std::string Fetch(const std::string& address) = 0;
    // The same body into 'body', its former contents replaced. A fetcher that receives straight
    // into 'body' reuses its storage; by default 'body' takes Fetch's result.
    virtual void FetchInto(const std::string& address, std::string& body) { body = Fetch(address); }
    // The buffer a search run fetches its pages into and cuts them from. A watcher fetches again
    // and again: a fetcher that keeps one buffer for every page of every run has the memory of a
    // large page made ready once. Between runs it holds the last page. By default the fetcher's own.
    virtual std::string& PageBuffer() { return pageBuffer_; }
    // The "Content-Type" value that came with the page last fetched; empty when unknown (a page
    // file).
    virtual std::string LastContentType() const { return {}; }
    // True when the page last fetched came compressed although no compression was asked for.
    virtual bool LastCompressedUnasked() const { return false; }
    // The address the page last fetched came from, after redirects, given 'asked', the address it
    // was asked for; by default 'asked'.
    virtual std::string FinalAddress(const std::string& asked) const { return asked; }

private:
    std::string pageBuffer_;
};

} // namespace tw
