#pragma once
// The command-line tool's stand-in for the window: fixed inputs, a result list held as lines, and
// pages read from files or fetched.
#include "search/RunNotes.hpp"
#include "search/SearchHost.hpp"
#include "text/Error.hpp"
#include "text/FilePath.hpp"
#include "text/HugePages.hpp"
#include "text/Text.hpp"
#include "text/TextFile.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tw::cli {

// The note for a page at which a destination's pages end before 'pages' ran out; empty for any
// other page.
inline std::string PagesEndNote(const PageReport& report) {
    const std::string page =
        "note: the page for " + std::string(report.Destination) + " (" + std::string(report.Address) + ") ";
    switch (report.EndsPages) {
    case PageReport::PagesEnd::ErrorStatus:
        return page + "answered " + std::string(report.ErrorStatus) + "; no later page is read for this destination";
    case PageReport::PagesEnd::SamePage:
        return page + "holds the same blocks as the page before it; no later page is read for this destination";
    case PageReport::PagesEnd::PagesLimit:
        return page + "names a next page, but [options] pages=" + std::to_string(report.Pages) +
               " stops this destination's pages here";
    case PageReport::PagesEnd::None:
        break;
    }
    return {};
}

// What a rejection count says, after its number.
inline const char* RejectionWords(BlockVerdict verdict) {
    switch (verdict) {
    case BlockVerdict::AnotherJourney:
        return "another journey";
    case BlockVerdict::NoWantedDate:
        return "name no wanted date";
    case BlockVerdict::Keyword:
        return "a keyword in the web address or telephone";
    case BlockVerdict::UrlRepeat:
        return "a web address seen before in this search";
    case BlockVerdict::NoPhone:
        return "no telephone number";
    case BlockVerdict::PhoneRepeat:
        return "a telephone number seen before in this search";
    case BlockVerdict::Excluded:
        return "a data-exclude rule";
    case BlockVerdict::BlockError:
        return "an error in the block";
    case BlockVerdict::Hit:
    case BlockVerdict::Unknown:
        break;
    }
    return "rejected";
}

// The note for a page whose blocks gave no hit: how many each stage rejected, the most first, and
// the first rejected title after its stage; empty for a page with a hit or without a judged block.
inline std::string NoHitNote(const PageReport& report) {
    if (report.Judged == 0 || report.Hits > 0)
        return {};
    std::vector<BlockVerdict> verdicts;
    for (std::size_t v = 0; v < kBlockVerdicts; ++v)
        if (report.Rejected[v] > 0)
            verdicts.push_back(static_cast<BlockVerdict>(v));
    std::stable_sort(verdicts.begin(), verdicts.end(), [&](BlockVerdict a, BlockVerdict b) {
        return report.Rejected[static_cast<std::size_t>(a)] > report.Rejected[static_cast<std::size_t>(b)];
    });
    std::string note = "note: the page for " + std::string(report.Destination) + " gave " +
                       std::to_string(report.Judged) + (report.Judged == 1 ? " block" : " blocks") + " and no hit: ";
    for (std::size_t i = 0; i < verdicts.size(); ++i) {
        note += (i ? ", " : "") + std::to_string(report.Rejected[static_cast<std::size_t>(verdicts[i])]) + " " +
                RejectionWords(verdicts[i]);
        if (verdicts[i] == report.FirstRejected && !report.FirstRejectedTitle.empty())
            note += " (first: \"" + std::string(report.FirstRejectedTitle) + "\")";
    }
    return note;
}

class CliHost : public SearchHost {
public:
    std::string departure;
    StringList keywords;
    // The result list as the window shows it, one line of text per line, each ending in LF: the
    // lines inserted at the top, then the appended ones. The appended lines are held in pieces,
    // not as a line list, so that a run of hundreds of thousands of hits costs no allocation per
    // line and no copying as the list grows. Each piece is as large as all before it, from 64 KiB
    // up to 16 MiB; the large ones are advised to huge pages.
    std::string topLines;
    std::vector<std::string> lines;
    std::string balloonHint; // set when the run announced hits
    // Why the run may have found nothing, a line each ("note: the page for 上海 ...", NoteLine of
    // search/RunNotes.hpp and the notes below): a page without a block, a page read with another
    // character set than the one it declares, pages that end early, blocks without a hit, a
    // listing's own page not read. The commands write them on standard error.
    StringList notes;

    std::string DepartureText() override { return departure; }
    StringList KeywordLines() override { return keywords; }
    void ReadKeywordLines(StringList& out) override { out.assign(keywords.begin(), keywords.end()); }
    // The list is set before a run and stays as it is during it.
    std::uint64_t KeywordRevision() override { return 1; }
    bool ProcessEvents() override { return true; }
    void ClearResults() override {
        topLines.clear();
        lines.clear();
        notes.clear();
    }
    void AppendResult(std::string_view text) override {
        // An entry with CR LF inside shows as several lines; an empty entry as one empty line.
        if (text.empty())
            AppendLine({});
        ForEachLine(text, [this](std::string_view line) { AppendLine(line); });
    }
    void InsertResultAtTop(std::string_view line) override {
        std::string top(line);
        top += '\n';
        topLines.insert(0, top);
    }
    void ScrollResultsToTop() override {}
    void AnnounceHits(std::string_view, std::string_view hint) override { balloonHint = hint; }
    void PageRead(const PageReport& report) override {
        if (const std::string end = PagesEndNote(report); !end.empty()) {
            notes.push_back(end);
            if (report.EndsPages == PageReport::PagesEnd::ErrorStatus)
                return;
        }
        for (const RunNote& note : NotesForPage(report))
            notes.push_back(NoteLine(note));
        // Blocks that gave no hit: after the character set, which may be why.
        if (const std::string noHit = NoHitNote(report); !noHit.empty())
            notes.push_back(noHit);
    }

    void DetailPageSkipped(const DetailReport& report) override {
        const std::string page = "note: the page for " + std::string(report.Page);
        if (report.Failure.empty())
            notes.push_back(page + ": the run reached its limit of " + std::to_string(report.Limit) +
                            " listing pages ([options] detailmax); the listings after it keep the columns of "
                            "their list page");
        else
            notes.push_back(
                page + ": the listing page " + std::string(report.Address) +
                " could not be read, the listing keeps the columns of its list page: " + std::string(report.Failure));
    }

private:
    void AppendLine(std::string_view line) {
        if (lines.empty() || lines.back().size() + line.size() + 1 > lines.back().capacity()) {
            std::size_t held = 0;
            for (const std::string& piece : lines)
                held += piece.size();
            const std::size_t bytes = std::max(std::clamp<std::size_t>(held, 64 << 10, 16 << 20), line.size() + 1);
            lines.push_back(AdvisedBuffer(bytes));
        }
        lines.back() += line;
        lines.back() += '\n';
    }
};

// Serves the bodies of page files, one per fetch, in order. Each file is read when its page is
// fetched, so the run holds one page at a time.
class FilePages : public PageFetcher {
public:
    explicit FilePages(std::vector<std::string> paths) : paths_(std::move(paths)) {}
    std::string Fetch(const std::string& address) override {
        std::string body;
        FetchInto(address, body);
        return body;
    }
    // (FinalAddress is the address asked for: a page file's links are read against the address the
    // profile gives its destination.)
    void FetchInto(const std::string&, std::string& body) override {
        if (next_ >= paths_.size())
            throw Error("No page file left for this destination");
        ReadFileBytes(PathFromText(paths_[next_++]), body);
    }

private:
    std::vector<std::string> paths_;
    std::size_t next_ = 0;
};

} // namespace tw::cli
