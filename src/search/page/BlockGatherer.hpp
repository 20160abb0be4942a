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

    // How a piece of the page ended (GatherPiece).
    struct PieceEnd {
        std::size_t Lines = 0; // the lines of the piece, as the line numbers count them
        bool Nul = false;      // the piece holds a NUL: the page ends there
    };
    // One piece of a page cut into blocks by its keys, for a page whose pieces are gathered side by
    // side: every block whose start line is in [begin, end) of 'pageText' goes to 'onBlock', whole
    // (one still open at 'end' takes its lines from beyond, up to the line that ends it, as Gather
    // would). A piece may begin inside a block of the piece before: its lines up to its first start
    // line belong to that block. 'begin' and 'end' must be where page lines begin (0, the page's
    // size, or just after a line feed). 'poll' is called before every line of the piece and throws
    // to stop. 'onDropped' gets line numbers counted from the piece's first line. Gathering the
    // pieces of a page one after another gives Gather's blocks and dropped lines, in that order,
    // with the line numbers of each piece after the lines of the pieces before; a piece after one
    // that holds a NUL gives nothing of the page. Not for 'json'.
    template <typename Poll, typename OnBlock, typename OnDropped>
    PieceEnd GatherPiece(std::string_view pageText, std::size_t begin, std::size_t end, Poll&& poll, OnBlock&& onBlock,
                         OnDropped&& onDropped);

private:
    struct GatherState {
        bool Open = false;
        std::size_t Line = 0; // the lines so far
        std::size_t OpenedAt = 0;
    };
    template <typename OnBlock, typename OnDropped>
    void GatherJson(std::string_view lines, SearchHost& host, OnBlock& onBlock, OnDropped& onDropped);
    struct KeysFound {
        bool Start = false;
        bool End = false;
    };
    // Which keys the line holds, as read before trimming; an empty key is in no line.
    KeysFound FindKeys(std::string_view line) const;
    // Which keys the line holds as the gatherer counts them: read before trimming, and under
    // 'entities' outside character references only.
    struct KeyCursor;
    KeysFound KeysOf(std::string_view line, KeyCursor& startKey, KeyCursor& endKey) const;
    // What one line of the page does to the block being gathered.
    template <typename OnBlock, typename OnDropped>
    void Step(std::string_view line, KeysFound keys, GatherState& state, OnBlock& onBlock, OnDropped& onDropped);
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
    const auto poll = [&] {
        if (!host.ProcessEvents())
            throw RunStopped();
    };
    GatherPiece(pageText, 0, pageText.size(), poll, onBlock, onDropped);
}

inline BlockGatherer::KeysFound BlockGatherer::KeysOf(std::string_view line, KeyCursor& startKey,
                                                      KeyCursor& endKey) const {
    KeysFound keys = codePage_.IsUtf8() ? KeysFound{startKey.InLine(line), endKey.InLine(line)} : FindKeys(line);
    if (profile_.Options.Entities && (keys.Start || keys.End))
        keys = OutsideReferences(line, keys);
    return keys;
}

template <typename OnBlock, typename OnDropped>
void BlockGatherer::Step(std::string_view line, KeysFound keys, GatherState& state, OnBlock& onBlock,
                         OnDropped& onDropped) {
    if (keys.Start) {
        if (state.Open && profile_.Options.EndAtStart)
            onBlock(static_cast<const StringList&>(block_));
        else if (state.Open)
            onDropped(state.OpenedAt);
        ClearBlock();
        state.Open = true;
        state.OpenedAt = state.Line;
    }
    if (state.Open && keys.End) {
        AppendToBlock(BlockLine(line));
        state.Open = false;
        onBlock(static_cast<const StringList&>(block_));
        return;
    }
    if (state.Open) {
        if (auto trimmed = BlockLine(line); !trimmed.empty())
            AppendToBlock(trimmed);
    }
}

template <typename Poll, typename OnBlock, typename OnDropped>
BlockGatherer::PieceEnd BlockGatherer::GatherPiece(std::string_view pageText, std::size_t begin, std::size_t end,
                                                   Poll&& poll, OnBlock&& onBlock, OnDropped&& onDropped) {
    ClearBlock();
    GatherState state;
    // A piece begins with no block open: the lines of a later piece up to its first start line
    // belong to the block the piece before left open, which that piece takes below.
    KeyCursor startKey{startKeyBytes_, pageText}, endKey{endKeyBytes_, pageText};
    auto onLine = [&](std::string_view line) {
        ++state.Line;
        poll();
        Step(line, KeysOf(line, startKey, endKey), state, onBlock, onDropped);
    };
    const std::string_view piece = pageText.substr(begin, end - begin);
    const bool breakTags = profile_.Options.BreakTags;
    if (breakTags)
        ForEachLine(piece, [&](std::string_view line) { ForEachTagLine(line, onLine); });
    else
        ForEachLine(piece, onLine);
    const PieceEnd ended{state.Line, end < pageText.size() && HoldsNul(piece)};
    if (state.Open && end < pageText.size() && !ended.Nul) {
        // The block still open takes the lines after the piece up to the first that holds a key: an
        // end line ends it, a start line ends or drops it (and begins the next piece's block).
        bool more = true;
        auto onLaterLine = [&](std::string_view line) {
            if (!more)
                return;
            const KeysFound keys = KeysOf(line, startKey, endKey);
            more = false;
            if (keys.Start) {
                if (profile_.Options.EndAtStart)
                    onBlock(static_cast<const StringList&>(block_));
                else
                    onDropped(state.OpenedAt);
            } else if (keys.End) {
                AppendToBlock(BlockLine(line));
                onBlock(static_cast<const StringList&>(block_));
            } else {
                more = true;
                if (auto trimmed = BlockLine(line); !trimmed.empty())
                    AppendToBlock(trimmed);
            }
        };
        ForEachLineWhile(pageText.substr(end), [&](std::string_view line) {
            if (breakTags)
                ForEachTagLine(line, onLaterLine);
            else
                onLaterLine(line);
            return more;
        });
        if (!more)
            return ended;
    }
    if (state.Open)
        onDropped(state.OpenedAt);
    return ended;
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
