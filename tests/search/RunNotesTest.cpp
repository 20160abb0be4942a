// A page's report gives its notes, each with the command-line tool's English line (as `search` and
// `watch` have always written it) and the window's Chinese line.
#include "search/RunNotes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tw;

namespace {

// The narrow texts in these tests are UTF-8, so this is the code page the window lines are
// converted with for the UTF-16 comparisons.
const CodePage kUtf8 = CodePage::Utf8();

// Gives a base report on which each test changes just the fields it is about. The counts and the
// key pick the note: Page(0, 0) has no start line, Page(0, 4) has start lines without an end line,
// Page(0, 0, "") has no start key, and Page(3, 3) has nothing to tell.
PageReport Page(std::size_t blocks, std::size_t startLines, std::string_view startKey = "<li>") {
    PageReport report;
    report.Destination = "上海, page 2";
    report.Address = "http://127.0.0.1/list?to=上海&p=2";
    report.Blocks = blocks;
    report.StartLines = startLines;
    report.StartKey = startKey;
    report.EndKey = "</li>";
    report.ReadAs = "utf-8";
    return report;
}

} // namespace

// The reports are built first and then listed in one table with the notes expected of them. An
// empty list means that the page must give no note at all.
TEST(RunNotes, APageReportGivesItsNotesInBothLanguages) {
    PageReport otherSet = Page(2, 2);
    // The note prints both sets, the declared one and ReadAs, and offers the declared name as the
    // value for pagecharset.
    otherSet.CharsetDiffers = true;
    otherSet.DeclaredCharset = "gbk";
    PageReport json = Page(0, 0);
    // This text is a finished English clause: it goes unchanged into the window's line too, behind
    // the Chinese words for "no listings".
    json.NoListings = "holds no JSON array at 'data.items'";
    PageReport noBlockOtherSet = Page(0, 0);
    noBlockOtherSet.CharsetDiffers = true;
    noBlockOtherSet.DeclaredCharset = "gb2312";
    PageReport errorStatus = Page(0, 0);
    // With no block and no start line this report would also earn the start key note. The row
    // expects the status note alone, so an error status must suppress the rest.
    errorStatus.EndsPages = PageReport::PagesEnd::ErrorStatus;
    errorStatus.ErrorStatus = "HTTP/1.1 404 Not Found";
    PageReport samePage = Page(3, 3);
    // Judged stays 0, so although the page has three blocks and no hit, no "no hit" note may join
    // the one about the same page.
    samePage.EndsPages = PageReport::PagesEnd::SamePage;
    PageReport noHit = Page(6, 6);
    noHit.Judged = 6;
    // Rejected is indexed by verdict. The counts 1, 3 and 2 add up to the 6 judged blocks and are
    // deliberately not in falling order, so the expected 3, 2, 1 shows that the note sorts them.
    noHit.Rejected[static_cast<std::size_t>(BlockVerdict::NoPhone)] = 1;
    noHit.Rejected[static_cast<std::size_t>(BlockVerdict::AnotherJourney)] = 3;
    noHit.Rejected[static_cast<std::size_t>(BlockVerdict::NoWantedDate)] = 2;
    // The first rejected block need not have the commonest verdict. Here it belongs to the second
    // reason listed, and its title has to follow that one.
    noHit.FirstRejected = BlockVerdict::NoWantedDate;
    noHit.FirstRejectedTitle = "北京-上海 卧铺";
    // One block checks the singular "1 block" in English, and the title left unset checks that the
    // "(first: ...)" part is then left out.
    PageReport oneBlock = Page(1, 1);
    oneBlock.Judged = 1;
    oneBlock.Rejected[static_cast<std::size_t>(BlockVerdict::Excluded)] = 1;
    oneBlock.FirstRejected = BlockVerdict::Excluded;
    // The copy keeps all six rejections; the seventh block is a hit, and one hit is enough to
    // silence the note.
    PageReport aHit = noHit;
    aHit.Judged = 7;
    aHit.Hits = 1;
    // Everything a page that gave blocks can tell, in the order told.
    PageReport all = noHit;
    // Unlike an error status, reaching the limit leaves the other notes in place, so this report
    // gives four. Pages is the number printed in the first of them.
    all.EndsPages = PageReport::PagesEnd::PagesLimit;
    all.Pages = 2;
    all.CharsetDiffers = true;
    all.DeclaredCharset = "gbk";
    all.CompressedUnasked = true;
    // With a JSON path set, a page without blocks is described by its array and no longer by its
    // start key.
    PageReport emptyArray = Page(0, 0, "{");
    emptyArray.Json = "data.items";
    PageReport emptyTop = emptyArray;
    // An empty path stands for the page's top value, so the note leaves out the "at '...'" part.
    emptyTop.Json = "";
    PageReport noArray = emptyArray;
    // Both the path and a reason are set here; the reason must win over the note about an empty
    // array.
    noArray.NoListings = "holds no JSON array at 'data.items'";
    // Two rows share this line. It carries no address, so it cannot be built from the page prefix
    // below, while the window's version ends with the address.
    const std::string noHitLine = "note: the page for 上海, page 2 gave 6 blocks and no hit: 3 another journey, 2 name "
                                  "no wanted date (first: \"北京-上海 卧铺\"), 1 no telephone number";
    const std::u16string noHitWindow =
        u"提示：上海, page 2的页面有6个信息块，但没有符合的票：3个是别的行程，2个没有要找的日期（第一个：“北京-上海 "
        u"卧铺”），1个没有电话号码（http://127.0.0.1/list?to=上海&p=2）";
    // Prefix of the English notes that show the address. The character set note leaves the address
    // out, so its rows spell their line in full.
    const std::string page = "the page for 上海, page 2 (http://127.0.0.1/list?to=上海&p=2) ";
    const std::u16string chinese = u"提示：上海, page 2的页面";
    // In the window the address comes last, in full-width brackets, so most Chinese rows put their
    // text between the two parts defined here.
    const std::u16string at = u"（http://127.0.0.1/list?to=上海&p=2）";
    // Each language has its own list because one report can give several notes; the same index in
    // both lists is the same note.
    const struct {
        const char* name;
        PageReport report;
        std::vector<std::string> english;
        std::vector<std::u16string> window;
    } rows[] = {
        {"blocks in the declared set", Page(3, 3), {}, {}},
        {"no start key",
         Page(0, 0, ""),
         {"note: " + page + "gives no block: the profile has no start key"},
         {chinese + u"没有信息块：配置文件没有起始关键字（startkey）" + at}},
        {"no start line",
         Page(0, 0),
         {"note: " + page + "holds no line with the start key '<li>'"},
         {chinese + u"没有含起始关键字“<li>”的行" + at}},
        {"start lines without an end line",
         Page(0, 4),
         {"note: " + page +
          "holds 4 line(s) with the start key but no block: no line with the end key '</li>' comes before the next "
          "start line or the end of the page (set [options] endatstart=1 to end a block at the next start line)"},
         {chinese +
          u"有4行含起始关键字，但没有信息块：下一个起始行或页面末尾之前没有含结束关键字“</li>”的行（设 [options] "
          u"endatstart=1 可在下一个起始行结束信息块）" +
          at}},
        {"a JSON page without listings",
         json,
         {"note: " + page + "holds no JSON array at 'data.items'"},
         {chinese + u"没有列表：holds no JSON array at 'data.items'" + at}},
        {"blocks in another set",
         otherSet,
         {"note: the page for 上海, page 2 declares charset=gbk; the profile reads it as utf-8: set [options] "
          "pagecharset=auto or gbk"},
         {u"提示：上海, page 2的页面声明字符集为gbk，配置文件按utf-8读取：请设 [options] pagecharset=auto 或 gbk"}},
        {"no block, and another set",
         noBlockOtherSet,
         {"note: " + page + "holds no line with the start key '<li>'",
          "note: the page for 上海, page 2 declares charset=gb2312; the profile reads it as utf-8: set [options] "
          "pagecharset=auto or gb2312"},
         {chinese + u"没有含起始关键字“<li>”的行" + at,
          u"提示：上海, page 2的页面声明字符集为gb2312，配置文件按utf-8读取：请设 [options] pagecharset=auto 或 "
          u"gb2312"}},
        {"a later page's error status: nothing else",
         errorStatus,
         {"note: " + page + "answered HTTP/1.1 404 Not Found; no later page is read for this destination"},
         {chinese + u"回应HTTP/1.1 404 Not Found：此目的地不再读取后面的页面" + at}},
        {"the page before again",
         samePage,
         {"note: " + page + "holds the same blocks as the page before it; no later page is read for this destination"},
         {chinese + u"与前一页的信息块相同：此目的地不再读取后面的页面" + at}},
        {"no hit: the most rejected first, the first rejected title after its verdict",
         noHit,
         {noHitLine},
         {noHitWindow}},
        {"no hit in one block",
         oneBlock,
         {"note: the page for 上海, page 2 gave 1 block and no hit: 1 a data-exclude rule"},
         {chinese + u"有1个信息块，但没有符合的票：1个符合排除规则" + at}},
        {"a hit among the rejected blocks", aHit, {}, {}},
        {"the pages limit, another set, no hit, compressed unasked",
         all,
         {"note: " + page + "names a next page, but [options] pages=2 stops this destination's pages here",
          "note: the page for 上海, page 2 declares charset=gbk; the profile reads it as utf-8: set [options] "
          "pagecharset=auto or gbk",
          noHitLine,
          "note: " + page +
              "came compressed although no compression was asked for: the site compresses its pages unasked; set "
              "[options] compress=1"},
         {chinese + u"指向下一页，但 [options] pages=2 使此目的地的页面到此为止" + at,
          u"提示：上海, page 2的页面声明字符集为gbk，配置文件按utf-8读取：请设 [options] pagecharset=auto 或 gbk",
          noHitWindow,
          chinese + u"是压缩后发来的，而请求并未要求压缩：该网站不请求也压缩页面，请设 [options] compress=1" + at}},
        {"an empty JSON array of listings",
         emptyArray,
         {"note: " + page + "holds no listing: its JSON array at 'data.items' is empty"},
         {chinese + u"没有列表：“data.items”处的JSON数组是空的" + at}},
        {"an empty JSON array as the top value",
         emptyTop,
         {"note: " + page + "holds no listing: its JSON array is empty"},
         {chinese + u"没有列表：JSON数组是空的" + at}},
        {"a JSON page without its array",
         noArray,
         {"note: " + page + "holds no JSON array at 'data.items'"},
         {chinese + u"没有列表：holds no JSON array at 'data.items'" + at}},
    };
    for (const auto& row : rows) {
        // Names the row in the message when one of the comparisons below fails.
        SCOPED_TRACE(row.name);
        std::vector<std::string> english;
        std::vector<std::u16string> window;
        // Both lines are made from the same note, and the lists are compared whole afterwards, so
        // a note too many, too few or out of order fails the row.
        for (const RunNote& note : NotesForPage(row.report)) {
            english.push_back(NoteLine(note));
            window.push_back(WindowNoteLine(note, kUtf8));
        }
        EXPECT_EQ(english, row.english);
        EXPECT_EQ(window, row.window);
    }
}

// Notes that come from elsewhere than a page's report: each a line of its own in the window, an
// error message's line breaks made spaces.
TEST(RunNotes, NotesOfTheRunAreOneLineEach) {
    // These notes are filled in by hand, since no page report leads to them.
    RunNote streak;
    streak.Kind = NoteKind::FailureStreak;
    streak.Count = 3;
    // The break is a CR and LF pair: the English line keeps it as it is, while the window's line
    // must show one space for the pair, not two.
    streak.Detail = "Socket Error # 10061\r\nConnection refused. in the page request for 上海 (http://x/)";
    RunNote request;
    request.Kind = NoteKind::RequestFailed;
    request.Page = "北京";
    request.Address = "http://x/北京";
    // Here the break is a lone LF, which must become a space in the window just as the pair does.
    request.Detail = "HTTP/1.1 503 Service Unavailable\nRetry-After: 60";
    // Copied after streak is filled, so the two differ in Factor alone. A factor of 4 adds the
    // clause about the next waits; streak leaves the field at its default and gets no such clause.
    RunNote doubled = streak;
    doubled.Factor = 4;
    // Both detail reports have Limit set, so the limit does not decide which note is made: this
    // one has a Failure and is told as a page that could not be read, the next has none and is
    // told as the limit reached.
    DetailReport unread;
    unread.Page = "北京, page 2";
    unread.Address = "http://x/item/7";
    unread.Failure = "HTTP/1.1 404 Not Found";
    unread.Limit = 20;
    DetailReport limit;
    limit.Page = "北京";
    limit.Limit = 20;
    const struct {
        const char* name;
        RunNote note;
        std::string english;
        std::u16string window;
    } rows[] = {
        {"a failure streak", streak,
         "note: the search has failed 3 time(s) in a row: Socket Error # 10061\r\nConnection refused. in the page "
         "request for 上海 (http://x/)",
         u"提示：搜索已连续失败3次：Socket Error # 10061 Connection refused. in the page request for 上海 (http://x/)"},
        {"a request that failed in a run that went on", request,
         "note: the page for 北京 (http://x/北京) could not be fetched, the run went on: HTTP/1.1 503 Service "
         "Unavailable\nRetry-After: 60",
         u"提示：北京的页面请求失败，搜索继续：HTTP/1.1 503 Service Unavailable Retry-After: 60（http://x/北京）"},
        {"a failure streak whose waits backoff has just doubled", doubled,
         "note: the search has failed 3 time(s) in a row; the next waits are 4 times the interval: Socket Error # "
         "10061\r\nConnection refused. in the page request for 上海 (http://x/)",
         u"提示：搜索已连续失败3次，此后自动搜索的等待为间隔的4倍：Socket Error # 10061 Connection refused. in the "
         u"page "
         u"request for 上海 (http://x/)"},
        {"a listing's own page not read", NoteForDetail(unread),
         "note: the page for 北京, page 2: the listing page http://x/item/7 could not be read, the listing keeps the "
         "columns of its list page: HTTP/1.1 404 Not Found",
         u"提示：北京, page 2的页面中一条信息的详情页无法读取，该信息保留列表页的列：HTTP/1.1 404 Not "
         u"Found（http://x/item/7）"},
        {"the limit of listings' own pages", NoteForDetail(limit),
         "note: the page for 北京: the run reached its limit of 20 listing pages ([options] detailmax); the listings "
         "after it keep the columns of their list page",
         u"提示：北京的页面：本次搜索已读满20个详情页（[options] detailmax），之后的信息保留其列表页的列"},
    };
    // One note gives exactly one line in each language here, so the strings are compared directly.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(NoteLine(row.note), row.english);
        EXPECT_EQ(WindowNoteLine(row.note, kUtf8), row.window);
    }
}

// A site that compresses every page unasked is told once a run, at its first page; the other
// notes of its pages are all kept.
TEST(RunNotes, AnUnaskedCompressionIsToldOnceARun) {
    // This page has blocks, so the compression is the one thing it has to tell.
    PageReport first = Page(2, 2);
    first.CompressedUnasked = true;
    // Without blocks or start lines, this page has a start key note as well as the compression.
    // The first must be kept and the second dropped.
    PageReport second = Page(0, 0);
    second.Destination = "北京";
    second.CompressedUnasked = true;
    std::vector<RunNote> run;
    // AddPageNotes adds to the notes gathered so far, so the same list has to be passed for every
    // page of a run for the repetition to be noticed.
    AddPageNotes(run, first);
    AddPageNotes(run, second);
    std::vector<NoteKind> kinds;
    for (const RunNote& note : run)
        kinds.push_back(note.Kind);
    // Two kinds remain of the three notes the pages would give separately, in the order the pages
    // were added.
    EXPECT_EQ(kinds, (std::vector<NoteKind>{NoteKind::CompressedUnasked, NoteKind::NoStartLine}));
    // The compression note that stays is the first page's, so it names that page and not 北京.
    EXPECT_EQ(run[0].Page, "上海, page 2");
}
