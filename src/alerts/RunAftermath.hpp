#pragma once
// What happens after a search run, the same for the window and the watcher: the run's
// announcement (every hit, or the new ones with [alerts] newonly) and its hint, the push with its
// failure streak and the hits owed to it, saving the announced hits (seen.dat), the notes of the
// run told once per streak, and the schedule of the next automatic run (jitter, backoff) with the
// streak of failed runs. The callers differ only where they must: how a report reaches the user
// (AftermathReports) and which failures of automatic runs are reported (FailureReports).
//
// A run refused with the site's wish to wait (Retry-After) holds the next automatic run back until
// then, or longer when the backoff asks for more; the run after comes at the interval again. With
// backoff a streak that goes on is told again at each doubling of the wait (RunVerdict::Streak).
// With a heartbeat, a push at the start of the first run that comes a heartbeat period after the
// start of the watch or after the last heartbeat says that the watch goes on (HeartbeatText).
// Tested by RunAftermathTest.cpp, and through the window and the watcher.
#include "alerts/Announcement.hpp"
#include "alerts/Push.hpp"
#include "alerts/PushSender.hpp"
#include "alerts/RepeatSchedule.hpp"
#include "alerts/SeenStore.hpp"
#include "net/RetryAfter.hpp"
#include "text/CodePage.hpp"
#include "text/Collation.hpp"
#include "text/Text.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tw {

// How a run ended, as its caller saw it.
struct RunOutcome {
    bool Stopped = false; // the run was asked to stop (the window is closing, a second stop request)
    // The error that ended the run, as its caller reports it (the watcher: the message, then on the
    // next line where it arose); none after a run that went well or was stopped.
    std::optional<std::string> Failure;
    StringList Notes; // why the run may have found nothing, a line each
    // The site's wish to wait that came with the failure (a 429 or 503 answer with Retry-After).
    std::optional<net::RetryAfter> SiteWait;
};

enum class RunTrigger { Manual, Automatic };

// Which failed automatic runs are reported. A run the user started is always answered.
enum class FailureReports {
    // Every failed automatic run, but a streak once under backoff: the window, whose report is a
    // dialog that holds the automatic runs until the user has read it.
    EachUnlessBackoff,
    // A failure streak once, at its first failure: the watcher, whose reports go to standard error,
    // where a failure at every interval would bury every other line.
    OncePerStreak,
};

// Where the aftermath's own failures go: each is told once per failure streak.
class AftermathReports {
public:
    virtual ~AftermathReports() = default;
    // The push failed; 'failure' says why (PushOutcome::Failure).
    virtual void PushFailed(const std::string& failure) = 0;
    // The announced hits could not be saved. Called while the save's error is being handled, so
    // the caller words it as it words every error.
    virtual void SaveFailed() = 0;
};

// Sends a push request; the caller binds its own waiting (events let through, stop requests).
using AftermathPush = std::function<PushOutcome(const PushRequest& request)>;

// The site profile's part (AftermathSetupFor in search/ProfileAlerts.hpp fills it), then the
// caller's.
struct AftermathSetup {
    PushTemplate Template; // [alerts] notifyurl, notifybody, notifytype in UTF-8; no address: no push
    bool NewOnly = false;  // [alerts] newonly: only hits not announced before, kept in SeenPath
    int Jitter = 0;        // [options] jitter and backoff, as RepeatSchedule takes them
    int Backoff = 0;
    std::filesystem::path SeenPath; // seen.dat
    AftermathPush Push;             // null: no push whatever the profile says
    FailureReports Reports = FailureReports::OncePerStreak;
    int HeartbeatMinutes = 0; // [alerts] heartbeat; 0: no heartbeat
};

// A failure streak of automatic runs that goes on, told at each doubling of the wait under backoff.
struct FailureStreak {
    long long FailedRuns = 0; // the automatic runs failed in a row, this one included
    int Factor = 1;           // the next waits are this many times the interval
};

// What one heartbeat tells: the period's runs since the start of the watch or the last heartbeat.
struct HeartbeatFacts {
    long long Runs = 0;
    long long FailedRuns = 0;
    long long Announced = 0; // hits whose push went out
    std::string LastFailure; // the last failed run's error, its first line; empty when none failed
    bool NewOnly = false;    // the hits counted are the new ones
};

// The heartbeat's line, in UTF-8: "仍在监视：36次搜索，2次失败，新票3张" (then "，上次失败：<error>"),
// or, when every run of the period failed, "监视中的36次搜索全部失败：<error>".
std::string HeartbeatText(const HeartbeatFacts& facts);

// The seconds longest held for a site's wish to wait: a day, so that a wish read wrongly never
// silences the watch for longer.
inline constexpr std::int64_t kMaxSiteWaitSeconds = 24 * 60 * 60;

// What the caller does after a run, as RunEnded decides it.
struct RunVerdict {
    bool ReportFailure = false; // the run's Failure is to be reported
    bool NewWait = false;       // the schedule changed: the next automatic run's wait is NextWait's
    StringList NewNotes;        // the run's notes that the run before it did not have
    // The site asked to wait this many seconds before the next request (the report says so); the
    // next automatic run comes no sooner (NextWait).
    std::optional<std::int64_t> SiteWaitSeconds;
    // The failure streak goes on and its wait has doubled: told as a note of the run.
    std::optional<FailureStreak> Streak;
    int FailedRuns = 0; // the runs in a row that failed, this one included; 0 after one that went well
};

class RunAftermath {
public:
    // 'reports', 'codePage' and 'collation' must outlive the aftermath.
    RunAftermath(AftermathSetup setup, AftermathReports& reports, const CodePage& codePage, const Collation& collation);
    // The watch starts at 'now' (unix seconds): the heartbeat's period counts from here. With
    // NewOnly the announced hits are read from the setup's SeenPath; its errors pass on, and the
    // runs then announce every hit as without the switch.
    void LoadSeen(std::int64_t now);

    // A run starts at 'now' (unix seconds): the heartbeat when it is due, then a new announcement.
    void BeginRun(std::int64_t now);
    // A hit as the run writes it (RunAnnouncement::AddHit); false outside a run.
    bool AddHit(std::string_view text, std::string_view url, std::string_view phone, std::string_view title = {});
    // Whether a hit with this web address and telephone was announced before: only when the run
    // announces new hits alone (with newonly and its store read).
    bool AnnouncedBefore(std::string_view url, std::string_view phone) const;
    // The run's announcement, from BeginRun until the next; null before the first run.
    const RunAnnouncement* Announcement() const { return announcement_ ? &*announcement_ : nullptr; }
    // The balloon's hint at the end of the run, given the one the run made ('runHint'): with
    // newonly the announcement's, or none when no hit is new; else 'runHint'.
    std::optional<std::string> BalloonHint(std::string_view runHint) const;

    // The push when it is due (not after a stopped run), then the announced hits saved when they
    // changed, and again after a save that failed. Failures go to the reports, once per streak.
    void Deliver(bool stopped);
    // Records how the run ended for the streak of failures, the schedule and the notes.
    RunVerdict RunEnded(const RunOutcome& outcome, RunTrigger trigger);

    // Whether the last save of the announced hits failed.
    bool SaveFailing() const { return saveFailing_; }
    // Whether automatic runs come at spread or stretched intervals (jitter or backoff).
    bool Spreads() const { return spreads_; }
    // The wait before the next automatic run (RepeatSchedule::NextWait), at least the site's wish
    // to wait after a run it refused.
    std::uint64_t NextWait(std::uint64_t intervalMs, double random) const;

private:
    bool Pushes() const { return push_ && !pushTemplate_.Url.empty(); }
    void SendPush();
    void SendHeartbeat(std::int64_t now);
    // Sends one push; true when it went out. A failure is told once per failure streak.
    bool SentOne(const PushMessage& message);
    void Save();

    const CodePage& codePage_;
    const Collation& collation_;
    AftermathReports& reports_;
    bool newOnly_;
    std::filesystem::path seenPath_;
    AftermathPush push_;
    PushTemplate pushTemplate_;
    FailureReports failureReports_;
    bool spreads_;
    std::optional<SeenStore> seen_; // with newonly
    std::optional<RunAnnouncement> announcement_;
    RepeatSchedule schedule_; // also the streak of failed runs
    bool pushFailing_ = false;
    bool saveFailing_ = false;
    std::uint64_t savedRevision_ = 0;  // the store's revision last saved or loaded
    StringList lastNotes_;             // the notes of the run before
    std::int64_t siteWaitSeconds_ = 0; // the wish to wait of the last run, 0 when it had none
    std::int64_t runStart_ = 0;
    long long failedRuns_ = 0; // automatic runs failed in a row
    int heartbeatSeconds_;
    std::optional<std::int64_t> lastBeat_; // the start of the watch, then the last heartbeat
    HeartbeatFacts beat_;                  // the period's runs so far
    int failedInARow_ = 0;                 // the runs in a row that failed, manual or automatic
};

} // namespace tw
