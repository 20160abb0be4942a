#include "search/RunNotes.hpp"

#include <algorithm>
#include <utility>

namespace tw {

namespace {

struct VerdictWords {
    const char* English;     // after the count: "3 another journey"
    const char16_t* Chinese; // after the count: "3个是别的行程"
};

VerdictWords WordsOf(BlockVerdict verdict) {
    switch (verdict) {
    case BlockVerdict::AnotherJourney:
        return {"another journey", u"是别的行程"};
    case BlockVerdict::NoWantedDate:
        return {"name no wanted date", u"没有要找的日期"};
    case BlockVerdict::Keyword:
        return {"a keyword in the web address or telephone", u"网址或电话含关键字"};
    case BlockVerdict::UrlRepeat:
        return {"a web address seen before in this search", u"网址在本次搜索中出现过"};
    case BlockVerdict::NoPhone:
        return {"no telephone number", u"没有电话号码"};
    case BlockVerdict::PhoneRepeat:
        return {"a telephone number seen before in this search", u"电话号码在本次搜索中出现过"};
    case BlockVerdict::Excluded:
        return {"a data-exclude rule", u"符合排除规则"};
    case BlockVerdict::BlockError:
        return {"an error in the block", u"信息块有错误"};
    case BlockVerdict::Hit:
    case BlockVerdict::Unknown:
        break;
    }
    return {"rejected", u"被拒绝"};
}

// The verdicts that rejected blocks, the most blocks first (ties in the verdicts' order).
std::vector<BlockVerdict> TellingOrder(const RunNote& note) {
    std::vector<BlockVerdict> verdicts;
    for (std::size_t v = 0; v < kBlockVerdicts; ++v)
        if (note.Rejected[v] > 0)
            verdicts.push_back(static_cast<BlockVerdict>(v));
    std::stable_sort(verdicts.begin(), verdicts.end(), [&](BlockVerdict a, BlockVerdict b) {
        return note.Rejected[static_cast<std::size_t>(a)] > note.Rejected[static_cast<std::size_t>(b)];
    });
    return verdicts;
}

std::u16string ChineseLine(const RunNote& note, const CodePage& codePage) {
    // The reason first, the address last: a long address never hides why.
    const auto text = [&](const std::string& bytes) { return codePage.ToUtf16(bytes); };
    const auto number = [](std::size_t count) { return Utf8ToUtf16(std::to_string(count)); };
    const std::u16string page = std::u16string(kWindowNoteMark) + text(note.Page) + u"的页面";
    std::u16string at;
    if (!note.Address.empty())
        at.append(u"（").append(text(note.Address)).append(u"）");
    const std::u16string_view noLaterPage = u"：此目的地不再读取后面的页面";
    switch (note.Kind) {
    case NoteKind::PagesEndStatus:
        return page + u"回应" + text(note.Detail) + std::u16string(noLaterPage) + at;
    case NoteKind::PagesEndSamePage:
        return page + u"与前一页的信息块相同" + std::u16string(noLaterPage) + at;
    case NoteKind::PagesEndLimit:
        return page + u"指向下一页，但 [options] pages=" + number(note.Count) + u" 使此目的地的页面到此为止" + at;
    case NoteKind::NoListings:
        return page + u"没有列表：" + text(note.Detail) + at;
    case NoteKind::EmptyListings:
        return page + u"没有列表：" + (note.Key.empty() ? u"" : u"“" + text(note.Key) + u"”处的") + u"JSON数组是空的" +
               at;
    case NoteKind::NoStartKey:
        return page + u"没有信息块：配置文件没有起始关键字（startkey）" + at;
    case NoteKind::NoStartLine:
        return page + u"没有含起始关键字“" + text(note.Key) + u"”的行" + at;
    case NoteKind::NoEndLine:
        return page + u"有" + number(note.Count) +
               u"行含起始关键字，但没有信息块：下一个起始行或页面末尾之前没有含结束关键字“" + text(note.Key) +
               u"”的行（设 [options] endatstart=1 可在下一个起始行结束信息块）" + at;
    case NoteKind::CharsetDiffers:
        return page + u"声明字符集为" + text(note.Declared) + u"，配置文件按" + text(note.ReadAs) +
               u"读取：请设 [options] pagecharset=auto 或 " + text(note.Declared);
    case NoteKind::NoHit: {
        std::u16string line = page + u"有" + number(note.Count) + u"个信息块，但没有符合的票：";
        const std::vector<BlockVerdict> verdicts = TellingOrder(note);
        for (std::size_t i = 0; i < verdicts.size(); ++i) {
            line.append(i ? u"，" : u"")
                .append(number(note.Rejected[static_cast<std::size_t>(verdicts[i])]))
                .append(u"个")
                .append(WordsOf(verdicts[i]).Chinese);
            if (verdicts[i] == note.FirstRejected && !note.Title.empty())
                line.append(u"（第一个：“").append(text(note.Title)).append(u"”）");
        }
        return line + at;
    }
    case NoteKind::CompressedUnasked:
        return page + u"是压缩后发来的，而请求并未要求压缩：该网站不请求也压缩页面，请设 [options] compress=1" + at;
    case NoteKind::DetailUnread:
        return page + u"中一条信息的详情页无法读取，该信息保留列表页的列：" + text(note.Detail) + at;
    case NoteKind::DetailLimit:
        return page + u"：本次搜索已读满" + number(note.Count) +
               u"个详情页（[options] detailmax），之后的信息保留其列表页的列";
    case NoteKind::RequestFailed:
        return page + u"请求失败，搜索继续：" + text(note.Detail) + at;
    case NoteKind::FailureStreak:
        break;
    }
    std::u16string line = std::u16string(kWindowNoteMark) + u"搜索已连续失败" + number(note.Count) + u"次";
    if (note.Factor > 0)
        line.append(u"，此后自动搜索的等待为间隔的")
            .append(number(static_cast<std::size_t>(note.Factor)))
            .append(u"倍");
    return line + u"：" + text(note.Detail);
}

} // namespace

std::vector<RunNote> NotesForPage(const PageReport& report) {
    std::vector<RunNote> notes;
    const auto note = [&](NoteKind kind) -> RunNote& {
        RunNote& made = notes.emplace_back();
        made.Kind = kind;
        made.Page = report.Destination;
        made.Address = report.Address;
        return made;
    };
    switch (report.EndsPages) {
    case PageReport::PagesEnd::ErrorStatus:
        // The page holds nothing but its status.
        note(NoteKind::PagesEndStatus).Detail = report.ErrorStatus;
        return notes;
    case PageReport::PagesEnd::SamePage:
        note(NoteKind::PagesEndSamePage);
        break;
    case PageReport::PagesEnd::PagesLimit:
        note(NoteKind::PagesEndLimit).Count = static_cast<std::size_t>(std::max(report.Pages, 0));
        break;
    case PageReport::PagesEnd::None:
        break;
    }
    if (report.Blocks == 0) {
        if (!report.NoListings.empty())
            note(NoteKind::NoListings).Detail = report.NoListings;
        else if (report.Json) // the array is there: with json every element is a block
            note(NoteKind::EmptyListings).Key = *report.Json;
        else if (report.StartKey.empty())
            note(NoteKind::NoStartKey);
        else if (report.StartLines == 0)
            note(NoteKind::NoStartLine).Key = report.StartKey;
        else {
            RunNote& made = note(NoteKind::NoEndLine);
            made.Count = report.StartLines;
            made.Key = report.EndKey;
        }
    }
    if (report.CharsetDiffers) {
        RunNote& made = note(NoteKind::CharsetDiffers);
        made.Declared = report.DeclaredCharset;
        made.ReadAs = report.ReadAs;
    }
    // Blocks that gave no hit: after the character set, which may be why.
    if (report.Judged > 0 && report.Hits == 0) {
        RunNote& made = note(NoteKind::NoHit);
        made.Count = report.Judged;
        made.Rejected = report.Rejected;
        made.FirstRejected = report.FirstRejected;
        made.Title = report.FirstRejectedTitle;
    }
    if (report.CompressedUnasked)
        note(NoteKind::CompressedUnasked);
    return notes;
}

void AddPageNotes(std::vector<RunNote>& runNotes, const PageReport& report) {
    const bool compressionTold = std::any_of(
        runNotes.begin(), runNotes.end(), [](const RunNote& note) { return note.Kind == NoteKind::CompressedUnasked; });
    for (RunNote& note : NotesForPage(report))
        if (note.Kind != NoteKind::CompressedUnasked || !compressionTold)
            runNotes.push_back(std::move(note));
}

RunNote NoteForDetail(const DetailReport& report) {
    RunNote note;
    note.Kind = report.Failure.empty() ? NoteKind::DetailLimit : NoteKind::DetailUnread;
    note.Page = report.Page;
    note.Address = report.Address;
    note.Detail = report.Failure;
    note.Count = static_cast<std::size_t>(std::max(report.Limit, 0));
    return note;
}

std::string NoteLine(const RunNote& note) {
    const std::string page = "note: the page for " + note.Page;
    const std::string at = " (" + note.Address + ") ";
    const std::string noLaterPage = "; no later page is read for this destination";
    switch (note.Kind) {
    case NoteKind::PagesEndStatus:
        return page + at + "answered " + note.Detail + noLaterPage;
    case NoteKind::PagesEndSamePage:
        return page + at + "holds the same blocks as the page before it" + noLaterPage;
    case NoteKind::PagesEndLimit:
        return page + at + "names a next page, but [options] pages=" + std::to_string(note.Count) +
               " stops this destination's pages here";
    case NoteKind::NoListings:
        return page + at + note.Detail;
    case NoteKind::EmptyListings:
        return page + at + "holds no listing: its JSON array" + (note.Key.empty() ? "" : " at '" + note.Key + "'") +
               " is empty";
    case NoteKind::NoStartKey:
        return page + at + "gives no block: the profile has no start key";
    case NoteKind::NoStartLine:
        return page + at + "holds no line with the start key '" + note.Key + "'";
    case NoteKind::NoEndLine:
        return page + at + "holds " + std::to_string(note.Count) +
               " line(s) with the start key but no block: no line with the end key '" + note.Key +
               "' comes before the next start line or the end of the page (set [options] endatstart=1 to end a "
               "block at the next start line)";
    case NoteKind::CharsetDiffers:
        return page + " declares charset=" + note.Declared + "; the profile reads it as " + note.ReadAs +
               ": set [options] pagecharset=auto or " + note.Declared;
    case NoteKind::NoHit: {
        std::string line =
            page + " gave " + std::to_string(note.Count) + (note.Count == 1 ? " block" : " blocks") + " and no hit: ";
        const std::vector<BlockVerdict> verdicts = TellingOrder(note);
        for (std::size_t i = 0; i < verdicts.size(); ++i) {
            line += (i ? ", " : "") + std::to_string(note.Rejected[static_cast<std::size_t>(verdicts[i])]) + " " +
                    WordsOf(verdicts[i]).English;
            if (verdicts[i] == note.FirstRejected && !note.Title.empty())
                line += " (first: \"" + note.Title + "\")";
        }
        return line;
    }
    case NoteKind::CompressedUnasked:
        return page + at +
               "came compressed although no compression was asked for: the site compresses its pages unasked; set "
               "[options] compress=1";
    case NoteKind::DetailUnread:
        return page + ": the listing page " + note.Address +
               " could not be read, the listing keeps the columns of its list page: " + note.Detail;
    case NoteKind::DetailLimit:
        return page + ": the run reached its limit of " + std::to_string(note.Count) +
               " listing pages ([options] detailmax); the listings after it keep the columns of their list page";
    case NoteKind::RequestFailed:
        return page + at + "could not be fetched, the run went on: " + note.Detail;
    case NoteKind::FailureStreak:
        break;
    }
    std::string line = "note: the search has failed " + std::to_string(note.Count) + " time(s) in a row";
    if (note.Factor > 0)
        line += "; the next waits are " + std::to_string(note.Factor) + " times the interval";
    return line + ": " + note.Detail;
}

std::u16string WindowNoteLine(const RunNote& note, const CodePage& codePage) {
    // One line in the list, whatever line breaks an error message holds: each break one space.
    std::u16string line;
    for (const char16_t c : ChineseLine(note, codePage)) {
        if (c == u'\n' && !line.empty() && line.back() == u' ')
            continue; // the CR before it is a space already
        line += c == u'\r' || c == u'\n' ? u' ' : c;
    }
    return line;
}

} // namespace tw
