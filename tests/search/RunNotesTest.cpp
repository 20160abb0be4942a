// A page's report gives its notes, each with the command-line tool's English line (as `search` and
// `watch` have always written it) and the window's Chinese line.
#include "search/RunNotes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tw;

namespace {

const CodePage kUtf8 = CodePage::Utf8();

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

TEST(RunNotes, APageReportGivesItsNotesInBothLanguages) {
    PageReport otherSet = Page(2, 2);
    otherSet.CharsetDiffers = true;
    otherSet.DeclaredCharset = "gbk";
    PageReport json = Page(0, 0);
    json.NoListings = "holds no JSON array at 'data.items'";
    PageReport noBlockOtherSet = Page(0, 0);
    noBlockOtherSet.CharsetDiffers = true;
    noBlockOtherSet.DeclaredCharset = "gb2312";
    const std::string page = "the page for 上海, page 2 (http://127.0.0.1/list?to=上海&p=2) ";
    const std::u16string chinese = u"提示：上海, page 2的页面";
    const std::u16string at = u"（http://127.0.0.1/list?to=上海&p=2）";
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
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> english;
        std::vector<std::u16string> window;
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
    RunNote streak;
    streak.Kind = NoteKind::FailureStreak;
    streak.Count = 3;
    streak.Detail = "Socket Error # 10061\r\nConnection refused. in the page request for 上海 (http://x/)";
    RunNote request;
    request.Kind = NoteKind::RequestFailed;
    request.Page = "北京";
    request.Address = "http://x/北京";
    request.Detail = "HTTP/1.1 503 Service Unavailable\nRetry-After: 60";
    RunNote failedStage;
    failedStage.Kind = NoteKind::BlocksFailed;
    failedStage.Page = "北京";
    failedStage.Address = "http://x/北京";
    failedStage.Count = 12;
    failedStage.Stage = BlockStage::Title;
    failedStage.Title = "转让 广州-北京 一张";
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
        {"blocks that all failed a stage", failedStage,
         "note: the page for 北京 (http://x/北京) gives 12 block(s), and every one failed the title test; the first is "
         "titled '转让 广州-北京 一张'",
         u"提示：北京的页面有12个信息块，都没有通过标题检查；第一个的标题：“转让 广州-北京 一张”（http://x/北京）"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(NoteLine(row.note), row.english);
        EXPECT_EQ(WindowNoteLine(row.note, kUtf8), row.window);
    }
}
