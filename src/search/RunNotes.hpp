#pragma once
// The notes of a run: why it may have found nothing, or what went wrong in it without ending it.
// One note is a kind with its facts; it has two texts, the command-line tool's English line on
// standard error ("note: the page for 上海 (http://…) holds no line with the start key '<li>'") and
// the window's Chinese line below the top separator of the result list ("提示：…"). The command-line
// tool, the watcher and the window all make their notes here: a page's from its report
// (NotesForPage, AddPageNotes), a listing's own page from its report (NoteForDetail), the rest from
// their facts. Tested by RunNotesTest.cpp.
#include "search/BlockEvaluator.hpp"
#include "search/SearchHost.hpp"
#include "text/CodePage.hpp"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

enum class NoteKind {
    PagesEndStatus,    // a page after the destination's first answered Detail (an error status): its pages end
    PagesEndSamePage,  // the page holds the blocks of the page before it: the destination's pages end
    PagesEndLimit,     // the page names a next page, but 'pages' (Count) ends the destination's pages here
    NoListings,        // a JSON page without listings; Detail: why, in the JSON reader's words
    EmptyListings,     // the JSON array of listings at Key (the profile's json path; empty: the top value) is empty
    NoStartKey,        // the page gives no block: the profile has no start key
    NoStartLine,       // no line of the page holds the start key (Key)
    NoEndLine,         // Count lines hold the start key, but no end key (Key) closes a block
    CharsetDiffers,    // the page declares Declared, the profile reads it as ReadAs
    NoHit,             // the page's Count blocks gave no hit: Rejected, FirstRejected and its Title
    CompressedUnasked, // the page came compressed although no compression was asked for
    DetailUnread,      // a listing's own page (Address) could not be read (Detail); Page: its list page
    DetailLimit,       // the run read its limit of listing pages (Count); Page: the list page it was reached on
    RequestFailed,     // the page request failed (Detail: the error) and the run went on
    FailureStreak,     // Count runs in a row have failed, the last with Detail, and it is not reported;
                       // Factor: the next waits' multiple of the interval when backoff has just doubled them
};

// The start of every note in the window.
inline constexpr std::u16string_view kWindowNoteMark = u"提示：";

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
    std::string Title;
    std::string Detail;
    std::array<std::size_t, kBlockVerdicts> Rejected{}; // the blocks each verdict rejected
    BlockVerdict FirstRejected = BlockVerdict::Unknown; // the first rejected block's verdict
    int Factor = 0;                                     // 0: not told
};

// The notes of one page's report, in the order they are told: where the destination's pages end
// (after an error status nothing else), why the page gave no block, how its character set was
// read, why its blocks gave no hit, that it came compressed unasked. None for a page that gave a
// hit in the set it declares.
std::vector<RunNote> NotesForPage(const PageReport& report);
// NotesForPage's notes appended to 'runNotes', the notes of the run so far, where a site that
// compresses its pages unasked is told once, at its first page.
void AddPageNotes(std::vector<RunNote>& runNotes, const PageReport& report);
// The note of a listing's own page that was not read.
RunNote NoteForDetail(const DetailReport& report);

// The command-line tool's line for 'note', beginning with "note: ".
std::string NoteLine(const RunNote& note);
// The window's line for 'note', beginning with kWindowNoteMark, its facts read in 'codePage'; one
// line, line breaks in the facts become spaces.
std::u16string WindowNoteLine(const RunNote& note, const CodePage& codePage);

} // namespace tw
