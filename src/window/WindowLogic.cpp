#include "window/WindowLogic.hpp"

#include "search/ProfileAlerts.hpp"
#include "search/RunNotes.hpp"
#include "search/profile/ProfileLocation.hpp"
#include "search/record/ResultLink.hpp"

#include "text/Error.hpp"
#include "text/Text.hpp"
#include "window/SettingsFile.hpp"

#include <algorithm>
#include <chrono>
#include <new>
#include <random>

namespace tw::window {

namespace {

constexpr const char* kProfileFileName = kSiteProfileFileName;
constexpr const char* kSettingsFileName = "config.dat";
constexpr std::u16string_view kProfileMissing = u"核心文件(function.ini)没有找到！程序退出！";
constexpr std::u16string_view kNotANumber = u"不是数字";
constexpr std::u16string_view kDefaultInterval = u"60";
constexpr std::u16string_view kPushFailed = u"推送失败：";

// The report's line on the site's wish to wait, after the error's message; empty without one.
std::u16string SiteWaitLine(const std::optional<std::int64_t>& seconds) {
    if (!seconds)
        return {};
    return u"\n网站要求等待" + Utf8ToUtf16(std::to_string(*seconds)) + u"秒";
}

// The second half of a UTF-16 surrogate pair, which must not be parted from the unit before it.
bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

} // namespace

WindowFiles WindowFilesFor(const std::filesystem::path& programDir) {
    return {programDir / kProfileFileName, programDir / kSettingsFileName, programDir / kSeenFileName};
}

WindowLogic::WindowLogic(WindowSetup setup, WindowView& view) : setup_(std::move(setup)), view_(view) {
    if (!setup_.Store)
        setup_.Store = std::make_unique<SettingsFileStore>(setup_.Files.Settings);
    if (!setup_.Now)
        setup_.Now = [] {
            return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        };
    // The engine lives in the closure and is seeded once; 'mutable' lets its state advance from
    // call to call.
    if (!setup_.Random)
        setup_.Random = [engine = std::mt19937_64{std::random_device{}()}]() mutable {
            return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
        };
}

// ---- show and close ---------------------------------------------------------------------------

bool WindowLogic::Start() {
    // Stays true when FormShow throws, because the assignment is then skipped. Only a missing
    // profile answers false and makes the caller end the program.
    bool profileFound = true;
    try {
        profileFound = FormShow();
    } catch (...) {
        // An error in the show sequence skips its rest; the window is shown all the same.
        if (life_ == WindowLife::Created)
            life_ = WindowLife::Idle;
        ReportCurrentError();
    }
    return profileFound;
}

bool WindowLogic::FormShow() {
    if (!LoadSiteProfile(setup_.Files.Profile, setup_.Code, profile_)) {
        life_ = WindowLife::Ended;
        view_.ShowError(setup_.Title, kProfileMissing);
        return false;
    }
    life_ = WindowLife::Idle;
    Aftermath().LoadSeen(setup_.Now());
    LoadSettings();
    hidesOnMinimize_ = true;
    return true;
}

// Saving comes before anything is torn down: when it fails, the timer, the rule lists and life_
// are as they were and the window goes on working. A second request during ClosingAfterRun neither
// saves again nor lets the window go.
bool WindowLogic::RequestClose() {
    switch (life_) {
    case WindowLife::Ended:
        return true;
    case WindowLife::ClosingAfterRun:
        return false; // already closing, waiting for the run to return
    default:
        break;
    }
    try {
        SaveSettings();
    } catch (...) {
        // The settings could not be written: the close is abandoned and the window stays.
        ReportCurrentError();
        return false;
    }
    view_.SetTimerEnabled(false);
    if (life_ == WindowLife::Searching) {
        // A run in progress still reads the rule lists; the window ends once it has returned.
        life_ = WindowLife::ClosingAfterRun;
        view_.HideWindow();
        return false;
    }
    ReleaseRuleLists();
    life_ = WindowLife::Ended;
    view_.WindowReleased();
    return true;
}

// The second half of a close made during a run. SearchClick calls it once the run and its
// announcement are finished, because the run reads the rule lists released here.
void WindowLogic::CompleteClose() {
    ReleaseRuleLists();
    life_ = WindowLife::Ended;
    view_.HideWindow();
    view_.WindowReleased();
}

void WindowLogic::ReleaseRuleLists() {
    profile_.ColumnRules.reset();
    profile_.ValueReplaceRules.reset();
    profile_.ExcludeRules.reset();
}

// The answer can be dropped: when the window may go, the view has already heard it through
// WindowReleased.
void WindowLogic::BtnExitClick() {
    RequestClose();
}

// ---- settings file ----------------------------------------------------------------------------

void WindowLogic::LoadSettings() {
    // Without a file the controls keep what the view gave them, and nothing is reported.
    auto bytes = setup_.Store->Read();
    if (!bytes)
        return;
    const LoadedSettings loaded = ParseSettings(std::move(*bytes), setup_.Code);
    // The pairs hold references into 'loaded', which must therefore outlive this table.
    const std::pair<const std::optional<std::string>&, Control> boxes[] = {
        {loaded.Departure, Control::Edit_From},
        {loaded.Destinations, Control::Edit_Dest},
        {loaded.Dates, Control::Edit_Date},
        {loaded.Interval, Control::Edit_Time_Interval},
    };
    for (const auto& [text, box] : boxes) {
        if (text)
            view_.SetText(box, Text(*text));
    }
    if (loaded.AutoSearch) {
        // SetAutoChecked does nothing when the box already has this state, so the timer is set
        // separately afterwards. Checked() is read again because the box's handler clears it when
        // the interval is not a number.
        SetAutoChecked(*loaded.AutoSearch);
        view_.SetTimerEnabled(view_.Checked());
    }
    if (loaded.Keywords) {
        std::vector<std::u16string> keywords;
        for (const std::string& keyword : *loaded.Keywords)
            keywords.push_back(Text(keyword));
        view_.SetLines(Control::Memo2, keywords);
        // The view need not report a change made by SetLines, so the revision is moved here;
        // otherwise a reader comparing revisions could keep an outdated keyword list.
        ++keywordRevision_;
    }
    // Thrown last, so that all lines read before the bad one are already in their controls. Start
    // reports it.
    if (loaded.Failure)
        throw *loaded.Failure;
}

// Takes the values from the controls as they stand now, not from what was loaded. An error leaves
// through RequestClose, which then keeps the window open.
void WindowLogic::SaveSettings() {
    Settings settings;
    settings.Departure = Bytes(view_.Text(Control::Edit_From));
    settings.Destinations = Bytes(view_.Text(Control::Edit_Dest));
    settings.Dates = Bytes(view_.Text(Control::Edit_Date));
    settings.AutoSearch = view_.Checked();
    settings.Interval = Bytes(view_.Text(Control::Edit_Time_Interval));
    settings.Keywords = MemoLines(Control::Memo2);
    // The user's configuration folder is made on the first save; the program's folder never is.
    CreateUserProfileDirectoryFor(setup_.Files.Settings, ProcessEnvironment());
    setup_.Store->Write(FormatSettings(settings));
}

// ---- search triggers --------------------------------------------------------------------------

void WindowLogic::BtnSearchClick() {
    SearchClick(false);
}

void WindowLogic::SearchClick(bool automatic) {
    if (life_ != WindowLife::Idle)
        return; // a run is in progress (the button is disabled), or the window is gone
    view_.SetEnabled(Control::BtnSearch, false);
    life_ = WindowLife::Searching;
    RunEnd end;
    RunAftermath& aftermath = Aftermath();
    aftermath.BeginRun(setup_.Now());
    runAftermath_ = &aftermath;
    runNotes_.clear();
    try {
        const RunInputs inputs{Bytes(view_.Text(Control::Edit_Dest)), Bytes(view_.Text(Control::Edit_Date))};
        setup_.Run(profile_, inputs, *this);
        // A run from a tick inside an open report leaves the focus in the report.
        if (dialogsOpen_ == 0)
            view_.SetFocus(Control::Memo1);
    } catch (const RunStopped&) {
        end.Stopped = true;
    } catch (const SearchError& e) {
        end.Failure = e.what();
        end.Where = e.Where();
        end.SiteWait = e.Wait();
    } catch (...) {
        end.Failure = CurrentErrorMessage();
        end.SiteWait = CurrentRetryAfter();
    }
    runAftermath_ = nullptr;
    // The button stays disabled while the push is on its way: it shares the run's client.
    aftermath.Deliver(end.Stopped);
    view_.SetEnabled(Control::BtnSearch, true);
    if (life_ == WindowLife::ClosingAfterRun) {
        // The user closed the window during the run; whatever ended the run is not reported.
        CompleteClose();
        return;
    }
    life_ = WindowLife::Idle;
    StringList noteLines;
    for (const RunNote& note : runNotes_)
        noteLines.push_back(NoteLine(note));
    const RunVerdict verdict = aftermath.RunEnded({end.Stopped, end.Failure, std::move(noteLines), end.SiteWait},
                                                  automatic ? RunTrigger::Automatic : RunTrigger::Manual);
    if (verdict.NewWait)
        ScheduleNextTick();
    TellRun(end, verdict);
}

void WindowLogic::TellRun(const RunEnd& end, const RunVerdict& verdict) {
    std::vector<std::u16string> reports;
    reports.swap(announcementReports_);
    // An open report stands for every failure while it is open: this run came from a tick inside
    // its dialog, and what it would report goes into the list instead of a second report.
    const bool reportOpen = errorReportsOpen_ > 0;
    std::vector<std::u16string> notes;
    for (const RunNote& note : runNotes_)
        notes.push_back(WindowNoteLine(note, setup_.Code));
    if (end.Failure && (reportOpen || !verdict.ReportFailure)) {
        RunNote streak;
        streak.Kind = NoteKind::FailureStreak;
        streak.Count = static_cast<std::size_t>(verdict.FailedRuns);
        streak.Detail = end.Where.empty() ? *end.Failure : *end.Failure + " " + end.Where;
        if (verdict.Streak) // backoff has just doubled the wait
            streak.Factor = verdict.Streak->Factor;
        notes.push_back(WindowNoteLine(streak, setup_.Code));
    }
    if (reportOpen) {
        for (const std::u16string& report : reports)
            notes.push_back(std::u16string(kWindowNoteMark) + report);
        reports.clear();
    }
    if (!notes.empty())
        view_.InsertResultsBelowTop(notes);
    if (end.Failure && verdict.ReportFailure && !reportOpen) {
        // Below the message: where it arose, and how long the site asked to wait.
        std::u16string below = Text(end.Where);
        if (const std::u16string wait = SiteWaitLine(verdict.SiteWaitSeconds); !wait.empty())
            below += below.empty() ? wait.substr(1) : wait;
        ReportMessage(Text(*end.Failure), below);
    }
    for (const std::u16string& message : reports)
        ReportMessage(message);
}

RunAftermath& WindowLogic::Aftermath() {
    if (!aftermath_) {
        AftermathSetup aftermathSetup = AftermathSetupFor(profile_, setup_.Code);
        aftermathSetup.SeenPath = setup_.Files.Seen;
        aftermathSetup.Reports = FailureReports::EachUnlessBackoff;
        if (setup_.Push)
            aftermathSetup.Push = [this](const PushRequest& request) {
                try {
                    return setup_.Push(profile_, request, [this] { return ProcessEvents(); });
                } catch (...) {
                    return PushOutcome{PushOutcome::Result::Failed, CurrentErrorMessage()};
                }
            };
        collation_.emplace(Collation::FromLocale(setup_.Code));
        aftermath_.emplace(std::move(aftermathSetup), static_cast<AftermathReports&>(*this), setup_.Code, *collation_);
    }
    return *aftermath_;
}

void WindowLogic::PushFailed(const std::string& failure) {
    announcementReports_.push_back(std::u16string(kPushFailed) + Text(failure));
}

void WindowLogic::SaveFailed() {
    announcementReports_.push_back(Text(CurrentErrorMessage()));
}

void WindowLogic::ScheduleNextTick() {
    if (view_.Checked())
        view_.SetTimerInterval(static_cast<std::uint32_t>(Aftermath().NextWait(baseIntervalMs_, setup_.Random())));
}

void WindowLogic::TimerTick() {
    // Also while a report is open (its dialog lets ticks through): the watch goes on, and what such
    // a run would report goes into the list (SearchClick).
    SearchClick(true);
}

void WindowLogic::CheckBoxAutoClicked() {
    Guarded([this] { CheckBox_AutoClick(); });
}

// The early return also ends the recursion with CheckBox_AutoClick. Errors are not caught here but
// go to the caller.
void WindowLogic::SetAutoChecked(bool checked) {
    if (view_.Checked() == checked)
        return;
    view_.SetChecked(checked);
    CheckBox_AutoClick();
}

void WindowLogic::CheckBox_AutoClick() {
    if (view_.Checked()) {
        if (Trim(Bytes(view_.Text(Control::Edit_Time_Interval))).empty())
            view_.SetText(Control::Edit_Time_Interval, kDefaultInterval);
        const std::string interval = Bytes(view_.Text(Control::Edit_Time_Interval));
        if (IsDigitsOnly(interval)) {
            baseIntervalMs_ = IntervalForSeconds(StrToInt(interval));
            // With jitter or backoff the first automatic run already comes at its own interval.
            const RunAftermath& aftermath = Aftermath();
            view_.SetTimerInterval(
                aftermath.Spreads() ? static_cast<std::uint32_t>(aftermath.NextWait(baseIntervalMs_, setup_.Random()))
                                    : baseIntervalMs_);
        } else {
            SetAutoChecked(false);
            view_.SetFocus(Control::Edit_Time_Interval);
            Dialog([this] { view_.ShowMessage(setup_.Title, kNotANumber); });
        }
    }
    view_.SetTimerEnabled(view_.Checked());
    view_.SetEnabled(Control::Edit_Time_Interval, !view_.Checked());
}

// ---- the run's host ---------------------------------------------------------------------------

std::string WindowLogic::DepartureText() {
    return Bytes(view_.Text(Control::Edit_From));
}

StringList WindowLogic::KeywordLines() {
    return MemoLines(Control::Memo2);
}

void WindowLogic::KeywordsEdited() {
    ++keywordRevision_;
}

// The state is read after the events are handled, so a close made during this very call already
// stops the run.
bool WindowLogic::ProcessEvents() {
    view_.ProcessEvents();
    return life_ != WindowLife::ClosingAfterRun;
}

void WindowLogic::ClearResults() {
    view_.ClearResults();
}

// The view gets a bare line feed between lines: "A\r\nB" becomes "A\nB". Erasing at 'at' puts the
// line feed there, and the search goes on from it.
void WindowLogic::AppendResult(std::string_view text) {
    std::u16string entry = Text(text);
    for (std::size_t at = entry.find(u"\r\n"); at != std::u16string::npos; at = entry.find(u"\r\n", at))
        entry.erase(at, 1);
    view_.AppendResult(entry);
}

void WindowLogic::AppendHit(std::string_view text, std::string_view url, std::string_view phone,
                            std::string_view title) {
    if (runAftermath_ && runAftermath_->AddHit(text, url, phone, title)) {
        AppendResult(Bytes(kNewHitMark) + std::string(text));
        return;
    }
    AppendResult(text);
}

bool WindowLogic::AnnouncedBefore(std::string_view url, std::string_view phone) {
    return runAftermath_ && runAftermath_->AnnouncedBefore(url, phone);
}

void WindowLogic::InsertResultAtTop(std::string_view line) {
    view_.InsertResultAtTop(Text(line));
}

void WindowLogic::PageRead(const PageReport& report) {
    AddPageNotes(runNotes_, report);
}

void WindowLogic::DetailPageSkipped(const DetailReport& report) {
    runNotes_.push_back(NoteForDetail(report));
}

void WindowLogic::ScrollResultsToTop() {
    view_.ScrollResultsToTop();
}

void WindowLogic::AnnounceHits(std::string_view title, std::string_view hint) {
    std::optional<std::string> shown(hint);
    if (runAftermath_ && !(shown = runAftermath_->BalloonHint(hint)))
        return;
    hint = *shown;
    balloonTitle_ = Text(title);
    balloonHint_ = Text(hint);
    if (view_.TrayAvailable())
        view_.ShowBalloon(LimitBytes(balloonTitle_, setup_.Code, kMaxBalloonTitleBytes),
                          LimitBytes(balloonHint_, setup_.Code, kMaxBalloonHintBytes), kBalloonTimeoutMs);
    else
        view_.Notify(balloonTitle_, balloonHint_, kBalloonTimeoutMs);
}

// ---- tray and window hiding -------------------------------------------------------------------

void WindowLogic::WindowMinimized() {
    Guarded([this] {
        // Asked now, not at start: a tray host may have come or gone. Without one the window stays
        // on the taskbar, or it could never be restored.
        if (!hidesOnMinimize_ || life_ == WindowLife::Ended || !view_.IsMinimized() || !view_.TrayAvailable())
            return;
        view_.HideWindow();
        if (dialogsOpen_ > 0)
            view_.HideDialog();
    });
}

void WindowLogic::TrayIcon1Click() {
    Guarded([this] { BringToFront(); });
}

void WindowLogic::AnotherStart() {
    Guarded([this] { BringToFront(); });
}

void WindowLogic::BringToFront() {
    if (life_ != WindowLife::Idle && life_ != WindowLife::Searching)
        return; // not shown yet, or going
    // The window comes back before its dialog is raised, so that the dialog ends up on top.
    view_.RestoreWindow();
    // A report left behind the window would block it without a word.
    if (dialogsOpen_ > 0)
        view_.RaiseDialog();
}

// ---- result links -----------------------------------------------------------------------------

void WindowLogic::Memo1DblClick(std::u16string_view line) {
    Guarded([&] {
        if (const auto address = ResultLineAddress(Bytes(line), profile_.Options.Https != 0))
            view_.OpenAddress(Text(*address));
    });
}

// ---- errors and texts -------------------------------------------------------------------------

template <typename Handler> void WindowLogic::Guarded(Handler&& handler) {
    try {
        handler();
    } catch (...) {
        ReportCurrentError();
    }
}

void WindowLogic::ReportCurrentError() {
    // A stop request (the window closing during a run) is the user's own doing: no one is told.
    if (!HandlingStop())
        ReportMessage(Text(CurrentErrorMessage()));
}

void WindowLogic::ReportMessage(std::u16string_view message, std::u16string_view where) {
    ++errorReportsOpen_;
    try {
        std::u16string text = ErrorReportText(message);
        if (!where.empty())
            text.append(u"\n").append(where);
        Dialog([&] { view_.ShowError(setup_.Title, text); });
    } catch (...) {
        // Nothing is left to report it with.
    }
    --errorReportsOpen_;
}

// The count must fall on both ways out: left too high, it would make minimizing and restoring act
// on a dialog that is gone. The error itself passes on to the caller.
template <typename Show> void WindowLogic::Dialog(Show&& show) {
    ++dialogsOpen_;
    try {
        show();
    } catch (...) {
        --dialogsOpen_;
        throw;
    }
    --dialogsOpen_;
}

std::string WindowLogic::Bytes(std::u16string_view text) const {
    return setup_.Code.FromUtf16(text);
}

std::u16string WindowLogic::Text(std::string_view bytes) const {
    return setup_.Code.ToUtf16(bytes);
}

StringList WindowLogic::MemoLines(Control memo) {
    // One line per paragraph, as typed; a last line that is empty is not counted.
    StringList lines;
    for (const std::u16string& line : view_.Lines(memo))
        lines.push_back(Bytes(line));
    // Drops one empty line at most: "a", "", "" becomes "a", "", so blank lines typed before the
    // last are kept.
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

bool IsDigitsOnly(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::uint32_t IntervalForSeconds(int seconds) {
    if (seconds <= 0)
        return 0;
    // Multiplied in 64 bits, as the product can exceed 32. 4294967 seconds give 4294967000 ms and
    // still fit; 4294968 seconds would give 4294968000 and are held at 4294967295.
    const std::uint64_t ms = static_cast<std::uint64_t>(seconds) * 1000u;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(ms, kMaxIntervalMs));
}

std::u16string ErrorReportText(std::u16string_view message) {
    std::u16string text(message);
    // Compares character codes: letters, digits and Chinese characters lie above "." and get one,
    // while a closing ")" or "!" lies below and does not. "Out of memory" becomes "Out of
    // memory.", and "List index out of bounds (5)" stays as it is.
    if (!text.empty() && text.back() > u'.')
        text += u'.';
    return text;
}

// Shortens from the end until the encoded start fits. With 3 bytes a character and a limit of 63,
// 22 characters need 66 bytes, so 21 remain.
std::u16string LimitBytes(std::u16string_view text, const CodePage& codePage, std::size_t maxBytes) {
    std::size_t length = text.size();
    while (length > 0 && codePage.FromUtf16(text.substr(0, length)).size() > maxBytes) {
        --length;
        // text[length] is the unit just dropped. When it is the second half of a pair, the first
        // half goes too, or a lone half would be left at the end.
        if (length > 0 && IsLowSurrogate(text[length]))
            --length;
    }
    return std::u16string(text.substr(0, length));
}

} // namespace tw::window
