#pragma once
// The notes of a run: why it may have found nothing, or what went wrong in it without ending it.
// One note is a kind with its facts; it has two texts, the command-line tool's English line on
// standard error ("note: the page for 上海 (http://…) holds no line with the start key '<li>'") and
// the window's Chinese line below the top separator of the result list ("提示：…"). The command-line
// tool, the watcher and the window all make their notes here. Tested by RunNotesTest.cpp.
#include "search/SearchHost.hpp"
#include "text/CodePage.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

enum class NoteKind {
    NoListings,     // a JSON page without listings; Detail: why, in the JSON reader's words
    NoStartKey,     // the page gives no block: the profile has no start key
    NoStartLine,    // no line of the page holds the start key (Key)
    NoEndLine,      // Count lines hold the start key, but no end key (Key) closes a block
    CharsetDiffers, // the page declares Declared, the profile reads it as ReadAs
    BlocksFailed,   // the page's Count blocks all failed Stage; Title: the first one's title
    RequestFailed,  // the page request failed (Detail: the error) and the run went on
    FailureStreak,  // Count runs in a row have failed, the last with Detail, and it is not reported
};

// The start of every note in the window.
inline constexpr std::u16string_view kWindowNoteMark = u"提示：";

// The step of a block's evaluation that every block of a page failed (NoteKind::BlocksFailed).
enum class BlockStage {
    Columns,  // the column rules
    Title,    // the title test: destination and date
    Keywords, // the keyword list
    Repeats,  // the repeat test
    Excluded, // the data-exclude rules
};

// A note's facts. Texts are bytes in the code page; a kind uses the fields its comment names, and
// Page and Address where it is about a page.
struct RunNote {
    NoteKind Kind = NoteKind::NoStartKey;
    std::string Page;    // how the page is named: "上海", "上海, page 2"
    std::string Address; // the address fetched; empty for a page read from a file
    std::size_t Count = 0;
    std::string Key;
    std::string Declared;
    std::string ReadAs;
    BlockStage Stage = BlockStage::Title;
    std::string Title;
    std::string Detail;
};

// The notes of one page's report, in the order they are told: why it gave no block, then how its
// character set was read. None for a page that gave blocks in the set it declares.
std::vector<RunNote> NotesForPage(const PageReport& report);

// The command-line tool's line for 'note', beginning with "note: ".
std::string NoteLine(const RunNote& note);
// The window's line for 'note', beginning with kWindowNoteMark, its facts read in 'codePage'; one
// line, line breaks in the facts become spaces.
std::u16string WindowNoteLine(const RunNote& note, const CodePage& codePage);

} // namespace tw
