#pragma once
// Cuts a page's text into blocks by the profile's start and end keys, or a JSON page's lines into
// one block per listing.
#include "search/RunErrors.hpp"
#include "search/SearchHost.hpp"
#include "search/page/TagBreaks.hpp"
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
// The page is cut as the PageReshaper left it, with two of the profile's page switches applied
// here, where they cost no copy of the page: without 'json', 'breaktags' cuts every line again
// before each tag (ForEachTagLine); 'entities' decodes the character references of the lines put
// into blocks only (before they are trimmed), while the keys are looked for in the lines as the
// page writes them, counting only where they begin and end outside a reference: a decoded
// reference never makes a line begin or end a block.
// The profile must outlive the gatherer. The block handed to 'onBlock' is valid only during the call.
// With the profile's 'json' switch the text is the lines JsonPageLines made and the keys play no
// part: each listing is one block, from its "{" line to its "}" line, whatever its values hold.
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
    // Under 'entities': of the keys found in the line, those that occur beginning and ending
    // outside its character references.
    KeysFound OutsideReferences(std::string_view line, KeysFound keys) const;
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
    // A page line as a block holds it: trimmed, with its character references decoded under
    // 'entities' (into decoded_, valid until the next call).
    std::string_view BlockLine(std::string_view line);
    const SiteProfile& profile_;
    CodePage codePage_;
    std::string startKeyBytes_; // the keys in the code page, for the UTF-8 byte search
    std::string endKeyBytes_;
    std::string decoded_;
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
        KeysFound keys = byteSearch ? KeysFound{startKey.InLine(line), endKey.InLine(line)} : FindKeys(line);
        if (profile_.Options.Entities && (keys.Start || keys.End))
            keys = OutsideReferences(line, keys);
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
            AppendToBlock(BlockLine(line));
            open = false;
            onBlock(static_cast<const StringList&>(block_));
            return;
        }
        if (open) {
            if (auto trimmed = BlockLine(line); !trimmed.empty())
                AppendToBlock(trimmed);
        }
    };
    if (profile_.Options.BreakTags && !profile_.Options.Json)
        ForEachLine(pageText, [&](std::string_view line) { ForEachTagLine(line, onLine); });
    else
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
        // Structure lines are told by the lines as written; a value's references are decoded here.
        if (auto trimmed = BlockLine(line); !trimmed.empty())
            AppendToBlock(trimmed);
    };
    ForEachLine(lines, onLine);
    if (state == State::AfterFirstBrace)
        finish("}");
    else if (state != State::Outside)
        onDropped(openedAt);
}

} // namespace tw
