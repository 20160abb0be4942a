#include "search/RunNotes.hpp"

namespace tw {

namespace {

struct StageNames {
    const char* English;
    const char16_t* Chinese;
};

StageNames NamesOf(BlockStage stage) {
    switch (stage) {
    case BlockStage::Columns:
        return {"the column rules", u"列规则"};
    case BlockStage::Title:
        return {"the title test", u"标题检查"};
    case BlockStage::Keywords:
        return {"the keywords", u"关键字"};
    case BlockStage::Repeats:
        return {"the repeat test", u"重复检查"};
    case BlockStage::Excluded:
        break;
    }
    return {"the exclude rules", u"排除规则"};
}

std::u16string ChineseLine(const RunNote& note, const CodePage& codePage) {
    // The reason first, the address last: a long address never hides why.
    const auto text = [&](const std::string& bytes) { return codePage.ToUtf16(bytes); };
    const auto number = [](std::size_t count) { return Utf8ToUtf16(std::to_string(count)); };
    const std::u16string page = std::u16string(kWindowNoteMark) + text(note.Page) + u"的页面";
    std::u16string at;
    if (!note.Address.empty())
        at.append(u"（").append(text(note.Address)).append(u"）");
    switch (note.Kind) {
    case NoteKind::NoListings:
        return page + u"没有列表：" + text(note.Detail) + at;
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
    case NoteKind::BlocksFailed:
        return page + u"有" + number(note.Count) + u"个信息块，都没有通过" + NamesOf(note.Stage).Chinese +
               u"；第一个的标题：“" + text(note.Title) + u"”" + at;
    case NoteKind::RequestFailed:
        return page + u"请求失败，搜索继续：" + text(note.Detail) + at;
    case NoteKind::FailureStreak:
        break;
    }
    return std::u16string(kWindowNoteMark) + u"搜索已连续失败" + number(note.Count) + u"次：" + text(note.Detail);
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
    if (report.Blocks == 0) {
        if (!report.NoListings.empty())
            note(NoteKind::NoListings).Detail = report.NoListings;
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
    return notes;
}

std::string NoteLine(const RunNote& note) {
    const std::string page = "note: the page for " + note.Page;
    const std::string at = " (" + note.Address + ") ";
    switch (note.Kind) {
    case NoteKind::NoListings:
        return page + at + note.Detail;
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
    case NoteKind::BlocksFailed:
        return page + at + "gives " + std::to_string(note.Count) + " block(s), and every one failed " +
               NamesOf(note.Stage).English + "; the first is titled '" + note.Title + "'";
    case NoteKind::RequestFailed:
        return page + at + "could not be fetched, the run went on: " + note.Detail;
    case NoteKind::FailureStreak:
        break;
    }
    return "note: the search has failed " + std::to_string(note.Count) + " time(s) in a row: " + note.Detail;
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
