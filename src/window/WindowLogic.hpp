#pragma once
// The main window's behaviour without a toolkit: the show and close sequences, the settings file,
// the search triggers, the run's host, the hit announcement, hiding and restoring, result links
// and the default error report. A view (Qt's TMainFrm in ui/, the Win32 TMainFrm in winui/) builds
// the controls, forwards their events to the handlers below and carries out what the logic asks of
// WindowView.
//
// Life: Created -> (Start) Idle <-> Searching -> Ended. A close during a run writes the settings
// at once and moves to ClosingAfterRun: ProcessEvents then answers false, the run stops at its next
// line, and only after it has returned are the rule lists released and the view told that the
// window is let go. A missing site profile goes from Created straight to Ended.
//
// Every handler catches what it raises, of whatever type, and shows it in the one default error
// report; a stop request (RunStopped) is never reported. A run's error report says the error's
// message and, on its next line, where it arose ("in the page request for 上海 (http://…)"). While a
// report is open its dialog lets timer ticks through and the automatic search goes on: its hits are
// shown and announced as always, and a run that fails then (or whose push fails) opens no second
// report: the open one stands for the streak, and the failure is a note in the list.
//
// Notes: what the run's pages and listings' own pages tell of why it may have found nothing, every
// note the command-line tool writes (search/RunNotes.hpp), and a failure streak that goes on
// unreported (with backoff's new multiple of the interval when it has just doubled), are lines
// right below the top separator of the result list, each beginning with 提示：. A run with nothing
// to note shows the list as before.
// An open report (or message) belongs to the window: minimizing hides both, and the tray icon's
// click brings both back with the report on top and the keyboard focus in it, so the window is
// never left blocked by a report the user cannot see.
//
// Alerts, switched on in the profile: with [alerts] newonly the hits not announced before (kept in
// seen.dat beside config.dat) get the mark 【新】 before their first line, and the balloon says
// 有N张新票, or nothing when no hit is new. With notifyurl the push goes out after a run with
// something to announce, through the same client while the window goes on handling events and
// the search button stays disabled; a failed push is reported once per failure streak. With both,
// the new hits of a run whose push failed or was stopped are owed to the next push, which goes out
// after the next run (the balloon has shown them; the push is the announcement that can fail). With
// [options] jitter or backoff the automatic runs come at spread or stretched intervals, and with
// backoff a failure streak of automatic runs is reported once. A manual search is never delayed.
// A profile without these keys changes none of the window's behaviour. All of this after a run is
// the aftermath the watcher shares (alerts/RunAftermath); the window's own part is where its
// reports go (dialogs after the run) and FailureReports::EachUnlessBackoff.
// Tested headless with a fake view by WindowLogicTest.cpp.
#include "alerts/PushSender.hpp"
#include "alerts/RunAftermath.hpp"
#include "search/RunErrors.hpp"
#include "search/RunNotes.hpp"
#include "search/SearchHost.hpp"
#include "search/SearchRun.hpp"
#include "search/profile/SiteProfile.hpp"
#include "text/CodePage.hpp"
#include "text/Collation.hpp"
#include "window/SettingsStore.hpp"
#include "window/WindowView.hpp"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw::window {

// One search run over 'profile' with 'inputs', reading from and writing to 'host'. Returns the hit
// count; raises the run's error, or RunStopped when host.ProcessEvents() answered false.
using SearchRunner = std::function<int(const SiteProfile& profile, const RunInputs& inputs, SearchHost& host)>;

// Sends a push with the profile's site switches; 'keepWaiting' runs while it waits on the network
// and answers false when the push must stop (the window is closing).
using PushSender = std::function<PushOutcome(const SiteProfile& profile, const PushRequest& request,
                                             const std::function<bool()>& keepWaiting)>;

inline constexpr int kBalloonTimeoutMs = 3000;
inline constexpr std::size_t kMaxTipBytes = 127;
inline constexpr std::size_t kMaxBalloonTitleBytes = 63;
inline constexpr std::size_t kMaxBalloonHintBytes = 255;
inline constexpr std::uint32_t kMaxIntervalMs = std::numeric_limits<std::uint32_t>::max();

// The window's two files: the site profile and the settings file.
struct WindowFiles {
    std::filesystem::path Profile;  // function.ini
    std::filesystem::path Settings; // config.dat
    std::filesystem::path Seen;     // seen.dat: the announced hits, with the profile's newonly
};
// Where the window keeps its files, given the folder that holds the program file. The one place
// that decides it.
WindowFiles WindowFilesFor(const std::filesystem::path& programDir);

struct WindowSetup {
    WindowFiles Files;
    std::u16string Title;             // the application title: caption of every message box
    CodePage Code = CodePage::Utf8(); // the code page of the files and of the engine's texts
    SearchRunner Run;
    // The settings file; null: the file at Files.Settings.
    std::unique_ptr<SettingsStore> Store;
    // The push; null: no push is sent whatever the profile says.
    PushSender Push;
    // The time in unix seconds (announced hits) and a random number in [0, 1) (jitter); null: the
    // system clock and a random device.
    std::function<std::int64_t()> Now;
    std::function<double()> Random;
};

enum class WindowLife {
    Created,         // before the show sequence
    Idle,            // shown, no run in progress
    Searching,       // a run is in progress (BtnSearch disabled)
    ClosingAfterRun, // the settings are written; the window ends when the run has returned
    Ended,           // let go (or the site profile was missing): nothing starts any more
};

class WindowLogic : public SearchHost, private AftermathReports {
public:
    // 'view' must outlive the logic.
    WindowLogic(WindowSetup setup, WindowView& view);

    // The show sequence. Returns false when the site profile is missing: the message has been shown
    // and the program must end; the settings file is then neither read nor written. An error of the
    // sequence is reported and skips its rest; the window is shown all the same.
    bool Start();
    // The window is asked to close. Returns true when it may go now (the view has been told);
    // false when it stays: the settings could not be written (reported), or a run must first return.
    bool RequestClose();

    // Event handlers, as the view forwards them.
    void BtnSearchClick();
    void TimerTick();
    void BtnExitClick(); // asks the view's window to close, as its close button does: see RequestClose
    // The user has changed CheckBox_Auto (the view has its new state).
    void CheckBoxAutoClicked();
    // A double-click in the result list on 'line', the line that holds the caret.
    void Memo1DblClick(std::u16string_view line);
    void TrayIcon1Click();
    // The program was started again for the same folder: the window comes to the front, as the
    // tray icon's click brings it.
    void AnotherStart();
    // The window has been minimized.
    void WindowMinimized();
    // Memo2's text has changed (typed, pasted, set): the keyword list may differ from the one a
    // run in progress has read.
    void KeywordsEdited();

    WindowLife Life() const { return life_; }
    bool HidesOnMinimize() const { return hidesOnMinimize_; }
    const SiteProfile& Profile() const { return profile_; }
    // The balloon texts of the last run with hits (empty before).
    const std::u16string& BalloonTitle() const { return balloonTitle_; }
    const std::u16string& BalloonHint() const { return balloonHint_; }
    const CodePage& Code() const { return setup_.Code; }

    // SearchHost: what a run reads from and writes to the window.
    std::string DepartureText() override;
    StringList KeywordLines() override;
    // Starts at 1; moves with every KeywordsEdited and every change the logic itself makes to Memo2
    // (a multi-line box need not report those).
    std::uint64_t KeywordRevision() override { return keywordRevision_; }
    bool ProcessEvents() override;
    void ClearResults() override;
    void AppendResult(std::string_view text) override;
    void AppendHit(std::string_view text, std::string_view url, std::string_view phone,
                   std::string_view title) override;
    bool AnnouncedBefore(std::string_view url, std::string_view phone) override;
    void InsertResultAtTop(std::string_view line) override;
    void ScrollResultsToTop() override;
    void AnnounceHits(std::string_view title, std::string_view hint) override;
    // The page's notes and those of listings' own pages not read, shown below the top separator
    // when the run has ended.
    void PageRead(const PageReport& report) override;
    void DetailPageSkipped(const DetailReport& report) override;

private:
    bool FormShow();
    void LoadSettings();
    void SaveSettings();
    void ReleaseRuleLists();
    void CompleteClose();
    void CheckBox_AutoClick();
    // A run started by the button (automatic false) or the timer.
    void SearchClick(bool automatic);
    // How a run ended, as the window saw it.
    struct RunEnd {
        bool Stopped = false;
        std::optional<std::string> Failure;
        std::string Where; // where the failure arose, when the run knows it
        std::optional<net::RetryAfter> SiteWait;
    };
    // After a run: its notes below the top separator, its report (or, while a report is open, a
    // note instead), and the aftermath's own reports.
    void TellRun(const RunEnd& end, const RunVerdict& verdict);
    // The aftermath of the runs, made from the profile when first asked for.
    RunAftermath& Aftermath();
    // The aftermath's failures, shown once the search button is enabled again.
    void PushFailed(const std::string& failure) override;
    void SaveFailed() override;
    // The timer's next interval when the profile spreads or stretches automatic runs.
    void ScheduleNextTick();
    // Sets the check box as the program does, running its handler when the state changes.
    void SetAutoChecked(bool checked);
    void ReportCurrentError();
    // The default error report: the message, and on the next line where it arose when known.
    void ReportMessage(std::u16string_view message, std::u16string_view where = {});
    // A dialog of the view, counted while it is open.
    template <typename Show> void Dialog(Show&& show);
    // The window, and an open dialog above it, back from hidden or minimized.
    void BringToFront();
    template <typename Handler> void Guarded(Handler&& handler);

    std::string Bytes(std::u16string_view text) const;
    std::u16string Text(std::string_view bytes) const;
    StringList MemoLines(Control memo);

    WindowSetup setup_;
    WindowView& view_;
    SiteProfile profile_;
    WindowLife life_ = WindowLife::Created;
    bool hidesOnMinimize_ = false; // the show sequence ran to its end
    int errorReportsOpen_ = 0;
    int dialogsOpen_ = 0; // error reports and messages: hidden and shown again with the window
    std::u16string balloonTitle_;
    std::u16string balloonHint_;
    std::uint64_t keywordRevision_ = 1;
    // Alerts.
    std::optional<Collation> collation_; // the repeat test's, for the announced keys
    std::optional<RunAftermath> aftermath_;
    RunAftermath* runAftermath_ = nullptr;            // the aftermath while a run is in progress
    std::uint32_t baseIntervalMs_ = 0;                // the auto-search interval as the user set it
    std::vector<std::u16string> announcementReports_; // shown once the search button is enabled again
    std::vector<RunNote> runNotes_;                   // the notes of the run in progress
};

// True when every byte of 'text' is an ASCII digit; true for the empty text.
bool IsDigitsOnly(std::string_view text);

// The timer interval for an auto-search of 'seconds': seconds x 1000, held at the largest interval
// the timer allows; 0 for 0.
std::uint32_t IntervalForSeconds(int seconds);

// The text the default error report shows for an error message: the message with "." appended
// when its last character sorts after ".".
std::u16string ErrorReportText(std::u16string_view message);

// The longest start of 'text' whose bytes in 'codePage' number at most 'maxBytes', cut between
// characters. The notification area takes the tip and the balloon texts with such limits.
std::u16string LimitBytes(std::u16string_view text, const CodePage& codePage, std::size_t maxBytes);

} // namespace tw::window
