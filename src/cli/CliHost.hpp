#pragma once
// The command-line tool's stand-in for the window: fixed inputs, a result list held as lines, and
// pages read from files or fetched.
#include "search/SearchHost.hpp"
#include "text/Error.hpp"
#include "text/FilePath.hpp"
#include "text/Text.hpp"
#include "text/TextFile.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace tw::cli {

class CliHost : public SearchHost {
public:
    std::string departure;
    StringList keywords;
    StringList lines;        // the result list, one entry per line as the window shows it
    std::string balloonHint; // set when the run announced hits

    std::string DepartureText() override { return departure; }
    StringList KeywordLines() override { return keywords; }
    void ReadKeywordLines(StringList& out) override { out.assign(keywords.begin(), keywords.end()); }
    bool ProcessEvents() override { return true; }
    void ClearResults() override { lines.clear(); }
    void AppendResult(std::string_view text) override {
        for (auto& line : TextToLines(text))
            lines.push_back(std::move(line));
        if (text.empty())
            lines.emplace_back();
    }
    void InsertResultAtTop(std::string_view line) override { lines.insert(lines.begin(), std::string(line)); }
    void ScrollResultsToTop() override {}
    void AnnounceHits(std::string_view, std::string_view hint) override { balloonHint = hint; }
};

// Serves the bodies of page files, one per fetch, in order. Each file is read when its page is
// fetched, so the run holds one page at a time.
class FilePages : public PageFetcher {
public:
    explicit FilePages(std::vector<std::string> paths) : paths_(std::move(paths)) {}
    std::string Fetch(const std::string&) override {
        if (next_ >= paths_.size())
            throw Error("No page file left for this destination");
        return ReadFileBytes(PathFromText(paths_[next_++]));
    }

private:
    std::vector<std::string> paths_;
    std::size_t next_ = 0;
};

} // namespace tw::cli
