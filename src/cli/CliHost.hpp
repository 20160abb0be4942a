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

// The note for a page at which a destination's pages end before 'pages' ran out (NotesForPage's
// first); empty for any other page.
inline std::string PagesEndNote(const PageReport& report) {
    const std::vector<RunNote> notes = NotesForPage(report);
    const bool ends = !notes.empty() && (notes.front().Kind == NoteKind::PagesEndStatus ||
                                         notes.front().Kind == NoteKind::PagesEndSamePage ||
                                         notes.front().Kind == NoteKind::PagesEndLimit);
    return ends ? NoteLine(notes.front()) : std::string();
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
    // search/RunNotes.hpp): pages that end early, a page without a block, a page read with another
    // character set than the one it declares, blocks without a hit, a page compressed unasked, a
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
        runNotes_.clear();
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
        const std::size_t told = runNotes_.size();
        AddPageNotes(runNotes_, report);
        for (std::size_t i = told; i < runNotes_.size(); ++i)
            notes.push_back(NoteLine(runNotes_[i]));
    }
    void DetailPageSkipped(const DetailReport& report) override {
        runNotes_.push_back(NoteForDetail(report));
        notes.push_back(NoteLine(runNotes_.back()));
    }

private:
    std::vector<RunNote> runNotes_; // the notes' facts, a note each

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
