#include "cli/Watcher.hpp"

#include "cli/Commands.hpp"
#include "text/Text.hpp"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <ostream>
#include <random>
#include <thread>

namespace tw::cli {

namespace {

volatile std::sig_atomic_t stopRequests = 0;

extern "C" void OnStopSignal(int) {
    if (stopRequests < 2)
        stopRequests = stopRequests + 1;
}

// The longest single sleep of a wait, so that a stop request ends it at once.
constexpr std::uint64_t kWaitSliceMs = 100;

// A profile text (code page) as UTF-8, for the push.
std::string Utf8(const std::string& text, const CodePage& codePage) {
    return Utf16ToUtf8(codePage.ToUtf16(text));
}

void Write(std::ostream& out, std::string_view text) {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out << '\n';
}

} // namespace

SystemWatchWorld::SystemWatchWorld() {
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
#ifdef SIGHUP
    // A closed terminal: the run and its push finish and the state is saved, as on SIGTERM.
    std::signal(SIGHUP, OnStopSignal);
#endif
}

std::int64_t SystemWatchWorld::NowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

double SystemWatchWorld::Random() {
    static std::mt19937_64 engine{std::random_device{}()};
    return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
}

bool SystemWatchWorld::Wait(std::uint64_t ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (stopRequests > 0)
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return true;
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::min<std::uint64_t>(static_cast<std::uint64_t>(left.count()), kWaitSliceMs)));
    }
}

int SystemWatchWorld::StopRequests() {
    return stopRequests;
}

void WatchHost::AppendHit(std::string_view text, std::string_view url, std::string_view phone) {
    if (announcement)
        announcement->AddHit(text, url, phone);
    AppendResult(text);
}

Watcher::Watcher(const SiteProfile& profile, WatchSetup setup, WatchHost& host, PageFetcher& fetcher, PushFunction push,
                 WatchWorld& world, const CodePage& codePage, const Collation& collation, std::ostream& out,
                 std::ostream& err)
    : profile_(profile), setup_(std::move(setup)), host_(host), fetcher_(fetcher), push_(std::move(push)),
      world_(world), codePage_(codePage), collation_(collation), out_(out), err_(err),
      schedule_(profile.Options.Jitter, profile.Options.Backoff) {}

int Watcher::Run() {
    if (profile_.Alerts.NewOnly)
        seen_ = LoadSeenFile(setup_.StatePath, collation_, world_.NowSeconds());
    bool lastFailed = false;
    for (long long run = 1; world_.StopRequests() == 0; ++run) {
        lastFailed = OneRun();
        if ((setup_.Runs > 0 && run >= setup_.Runs) || world_.StopRequests() > 0)
            break;
        if (!world_.Wait(schedule_.NextWait(setup_.IntervalMs, world_.Random())))
            break;
    }
    return lastFailed || saveFailed_ ? 1 : 0;
}

bool Watcher::OneRun() {
    const bool pushes = !profile_.Alerts.NotifyUrl.empty();
    RunAnnouncement announcement(seen_ ? &*seen_ : nullptr, codePage_, world_.NowSeconds(), pushes);
    host_.announcement = &announcement;
    std::optional<std::string> failure;
    bool stopped = false;
    try {
        RunSearch(profile_, setup_.Inputs, host_, fetcher_, codePage_, collation_);
    } catch (const SearchError& e) {
        failure = std::string(e.what()) + "\n" + e.Where();
    } catch (const RunStopped&) {
        stopped = true;
    } catch (...) {
        failure = CurrentErrorMessage();
    }
    host_.announcement = nullptr;

    // What the run announces, hits written before an error or a stop included.
    for (const std::string& hit : announcement.Hits()) {
        for (const std::string& line : TextToLines(hit))
            Write(out_, line);
        Write(out_, kSeparatorLine);
    }
    Write(out_, kSeparatorLine);
    out_.flush();
    // A note is written when it is new: a page that reads nothing run after run is told of once.
    for (const std::string& note : host_.notes)
        if (std::find(lastNotes_.begin(), lastNotes_.end(), note) == lastNotes_.end())
            Write(err_, note);
    lastNotes_ = host_.notes;
    if (announcement.Count() > 0)
        Write(err_, announcement.Hint());

    if (failure && !runFailing_)
        Write(err_, *failure);
    runFailing_ = failure.has_value();
    schedule_.RunEnded(failure.has_value());

    // The push goes out after a run that announces something, and after every run while hits of
    // earlier runs are owed to it.
    if (!stopped && pushes && announcement.PushDue()) {
        const PushTemplate pushTemplate{Utf8(profile_.Alerts.NotifyUrl, codePage_),
                                        Utf8(profile_.Alerts.NotifyBody, codePage_),
                                        Utf8(profile_.Alerts.NotifyType, codePage_)};
        const PushOutcome outcome =
            push_(BuildPush(pushTemplate, announcement.Message()), [this] { return world_.StopRequests() < 2; });
        if (outcome.Outcome == PushOutcome::Result::Sent)
            announcement.Pushed();
        if (outcome.Outcome == PushOutcome::Result::Failed && !pushFailing_)
            Write(err_, "push failed: " + outcome.Failure);
        if (outcome.Outcome != PushOutcome::Result::Stopped)
            pushFailing_ = outcome.Outcome == PushOutcome::Result::Failed;
    }

    // The state is saved whenever it changed, and again after a save that failed (reported once).
    if (seen_ && (seen_->Revision() != savedRevision_ || saveFailed_)) {
        try {
            SaveSeenFile(setup_.StatePath, *seen_);
            savedRevision_ = seen_->Revision();
            saveFailed_ = false;
        } catch (...) {
            if (!saveFailed_)
                Write(err_, CurrentErrorMessage());
            saveFailed_ = true;
        }
    }
    err_.flush();
    return failure.has_value();
}

} // namespace tw::cli
