#pragma once
// Cuts a page's text into blocks by the profile's start and end keys, or a JSON page's lines into
// one block per listing.
#include "search/RunErrors.hpp"
#include "search/SearchHost.hpp"
#include "search/profile/SiteProfile.hpp"
#include "text/CodePage.hpp"
#include "text/Text.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace tw {

// Gathers the blocks of one decoded page, calling 'onBlock' for each finished block. Calls
// host.ProcessEvents() before every line and throws RunStopped when it returns false.
// Block lines are trimmed; blank lines inside a block are left out; the end line is always kept.
// With the profile's 'endatstart' switch a start line also ends the open block, before itself.
// The page is cut as it is: the profile's page-reshaping switches (breaktags among them) are the
// PageReshaper's. The profile must outlive the gatherer. The block handed to 'onBlock' is valid only during the call.
// With the profile's 'json' switch the text is the lines JsonPageLines made and the keys play no part: each
// listing is one block, from its "{" line to its "}" line, whatever its values hold.
class BlockGatherer {
public:
    BlockGatherer(const SiteProfile& profile, const CodePage& codePage);
    template <typename OnBlock> void Gather(std::string_view pageText, SearchHost& host, OnBlock&& onBlock) {
        Gather(pageText, host, onBlock, [](std::size_t) {});
    }
    // Also calls 'onDropped' with the 1-based page line number of every start line whose block is
    // dropped: another start line (without 'endatstart') or the end of the page came before an end
    // line.
    template <typename OnBlock, typename OnDropped>
    void Gather(std::string_view pageText, SearchHost& host, OnBlock&& onBlock, OnDropped&& onDropped);

private:
    template <typename OnBlock, typename OnDropped>
    void GatherJson(std::string_view lines, SearchHost& host, OnBlock& onBlock, OnDropped& onDropped);
    struct KeysFound {
        bool Start = false;
        bool End = false;
    };
    // Which keys the line holds, as read before trimming; an empty key is in no line.
    KeysFound FindKeys(std::string_view line) const;
    // Under UTF-8: where a key next occurs in the page, found by one byte search over the page
    // instead of one per line. The lines asked about must be views into 'Page', in page order.
    struct KeyCursor {
        std::string_view Key;
        std::string_view Page;
        const char* Next = nullptr; // first occurrence at or after the last search's start; null: none
        bool Searched = false;
        bool InLine(std::string_view line);
    };
    // Block lines reuse the storage of earlier blocks' lines, so gathering allocates nothing once
    // the longest block has been seen.
    void ClearBlock();
    void AppendToBlock(std::string_view line);
    const SiteProfile& profile_;
    CodePage codePage_;
    std::string startKeyBytes_; // the keys in the code page, for the UTF-8 byte search
    std::string endKeyBytes_;
    StringList block_;
    StringList spare_; // texts of earlier blocks, kept for their storage
};

// ---- template implementation ------------------------------------------------------------------

template <typename OnBlock, typename OnDropped>
void BlockGatherer::Gather(std::string_view pageText, SearchHost& host, OnBlock&& onBlock, OnDropped&& onDropped) {
    ClearBlock();
    if (profile_.Options.Json) {
        GatherJson(pageText, host, onBlock, onDropped);
        return;
    }
    bool open = false;
    std::size_t lineNumber = 0;
    std::size_t openedAt = 0;
    const bool byteSearch = codePage_.IsUtf8();
    KeyCursor startKey{startKeyBytes_, pageText}, endKey{endKeyBytes_, pageText};
    auto onLine = [&](std::string_view line) {
        ++lineNumber;
        if (!host.ProcessEvents())
            throw RunStopped();
        const KeysFound keys = byteSearch ? KeysFound{startKey.InLine(line), endKey.InLine(line)} : FindKeys(line);
        if (keys.Start) {
            if (open && profile_.Options.EndAtStart)
                onBlock(static_cast<const StringList&>(block_));
            else if (open)
                onDropped(openedAt);
            ClearBlock();
            open = true;
            openedAt = lineNumber;
        }
        if (open && keys.End) {
            AppendToBlock(TrimView(line));
            open = false;
            onBlock(static_cast<const StringList&>(block_));
            return;
        }
        if (open) {
            if (auto trimmed = TrimView(line); !trimmed.empty())
                AppendToBlock(trimmed);
        }
    };
    ForEachLine(pageText, onLine);
    if (open)
        onDropped(openedAt);
}

// A listing's lines are "{", its value lines, "}". Every value line of an object or array listing
// holds '=', so only a scalar listing's one line can be "{" or "}": a "}" right after "{" is that
// line when another "}" follows it, else the end of an empty listing.
template <typename OnBlock, typename OnDropped>
void BlockGatherer::GatherJson(std::string_view lines, SearchHost& host, OnBlock& onBlock, OnDropped& onDropped) {
    enum class State { Outside, First, AfterFirstBrace, Inside } state = State::Outside;
    std::size_t lineNumber = 0;
    std::size_t openedAt = 0;
    const auto finish = [&](std::string_view endLine) {
        AppendToBlock(endLine);
        state = State::Outside;
        onBlock(static_cast<const StringList&>(block_));
    };
    auto onLine = [&](std::string_view line) {
        ++lineNumber;
        if (!host.ProcessEvents())
            throw RunStopped();
        if (state == State::AfterFirstBrace) {
            if (line == "}") {
                AppendToBlock("}"); // a scalar listing "}"
                finish(line);
                return;
            }
            finish("}");
        }
        if (state == State::Outside) {
            if (line == "{") {
                ClearBlock();
                AppendToBlock(line);
                state = State::First;
                openedAt = lineNumber;
            }
            return;
        }
        if (line == "}") {
            if (state == State::First)
                state = State::AfterFirstBrace;
            else
                finish(line);
            return;
        }
        state = State::Inside;
        if (auto trimmed = TrimView(line); !trimmed.empty())
            AppendToBlock(trimmed);
    };
    ForEachLine(lines, onLine);
    if (state == State::AfterFirstBrace)
        finish("}");
    else if (state != State::Outside)
        onDropped(openedAt);
}

} // namespace tw
