/*
 * Repeats a search on a timer, printing what each run announces, until the run count is reached or
 * a stop is requested. Run builds one aftermath object that lives across the runs, since it
 * carries the announced hits and the failure streak from one to the next. During a run WatchHost
 * hands it the hits; OneRun then prints the announcement, reports the verdict and lets the push go
 * out, in that order. The signal handler and the waits share one counter: one request ends the
 * loop, two also break off a search or push.
 */
#include "cli/Watcher.hpp"

#include "cli/Commands.hpp"
#include "search/ProfileAlerts.hpp"
#include "text/Text.hpp"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <ostream>
#include <random>
#include <thread>

namespace tw::cli {

namespace {

// A signal handler may portably write only such a type (or a lock-free atomic); volatile makes the
// loops read it afresh.
volatile std::sig_atomic_t stopRequests = 0;

extern "C" void OnStopSignal(int) {
    // Stops counting at 2, as nothing here tells a third request from a second.
    if (stopRequests < 2)
        stopRequests = stopRequests + 1;
}

// The longest single sleep of a wait, so that a stop request ends it at once.
constexpr std::uint64_t kWaitSliceMs = 100;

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
    // Seeded once, at the first call; later calls go on with the same sequence.
    static std::mt19937_64 engine{std::random_device{}()};
    return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
}

bool SystemWatchWorld::Wait(std::uint64_t ms) {
    // The steady clock keeps the wait's length right when the system time is changed meanwhile.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // Tested before the time left, so a pending stop gives false even for a wait of 0 ms.
        if (stopRequests > 0)
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return true;
        // A wait of 250 ms sleeps about 100, 100 and 50 ms, looking for a stop request before each
        // slice.
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::min<std::uint64_t>(static_cast<std::uint64_t>(left.count()), kWaitSliceMs)));
    }
}

int SystemWatchWorld::StopRequests() {
    return stopRequests;
}

void WatchHost::AppendHit(std::string_view text, std::string_view url, std::string_view phone, std::string_view title) {
    // The pointer is null outside a search; the hit then goes to the result list alone.
    if (aftermath)
        aftermath->AddHit(text, url, phone, title);
    AppendResult(text);
}

Watcher::Watcher(const SiteProfile& profile, WatchSetup setup, WatchHost& host, PageFetcher& fetcher, PushFunction push,
                 WatchWorld& world, const CodePage& codePage, const Collation& collation, std::ostream& out,
                 std::ostream& err)
    : profile_(profile), setup_(std::move(setup)), host_(host), fetcher_(fetcher), push_(std::move(push)),
      world_(world), codePage_(codePage), collation_(collation), out_(out), err_(err) {}

int Watcher::Run() {
    AftermathSetup aftermathSetup = AftermathSetupFor(profile_, codePage_);
    aftermathSetup.SeenPath = setup_.StatePath;
    aftermathSetup.Reports = FailureReports::OncePerStreak;
    // An empty push function leaves the setup's Push as AftermathSetupFor made it.
    if (push_)
        aftermathSetup.Push = [this](const PushRequest& request) {
            // The hook stays true after a first stop request, so a push under way can finish; the
            // second one turns it false.
            return push_(request, [this] { return world_.StopRequests() < 2; });
        };
    // The cast is needed because the base class is private: only Watcher's own code may convert to
    // it, not the optional that constructs the aftermath.
    aftermath_.emplace(std::move(aftermathSetup), static_cast<AftermathReports&>(*this), codePage_, collation_);
    // Loaded before the first run, whose search may already ask AnnouncedBefore.
    aftermath_->LoadSeen(world_.NowSeconds());
    bool lastFailed = false;
    for (long long run = 1; world_.StopRequests() == 0; ++run) {
        lastFailed = OneRun();
        // Tested before the wait, so the last run is not followed by one: with Runs = 3 there are
        // two waits.
        if ((setup_.Runs > 0 && run >= setup_.Runs) || world_.StopRequests() > 0)
            break;
        if (!world_.Wait(aftermath_->NextWait(setup_.IntervalMs, world_.Random())))
            break;
    }
    // Only the last run's result counts; an earlier failure followed by a success gives 0. The
    // condition groups as (failed or not saved) ? 1 : 0.
    return lastFailed || aftermath_->SaveFailing() ? 1 : 0;
}

bool Watcher::OneRun() {
    aftermath_->BeginRun(world_.NowSeconds());
    host_.aftermath = &*aftermath_;
    std::optional<std::string> failure;
    std::optional<net::RetryAfter> siteWait;
    bool stopped = false;
    try {
        RunSearch(profile_, setup_.Inputs, host_, fetcher_, codePage_, collation_);
    } catch (const SearchError& e) {
        failure = std::string(e.what()) + "\n" + e.Where();
        siteWait = e.Wait();
    } catch (const RunStopped&) {
        // A stopped run is not a failed one: failure stays empty and OneRun returns false.
        stopped = true;
    } catch (...) {
        failure = CurrentErrorMessage();
        siteWait = CurrentRetryAfter();
    }
    // Every way out of the search passes here, as the last handler catches whatever the others do
    // not.
    host_.aftermath = nullptr;

    // What the run announces, hits written before an error or a stop included.
    const RunAnnouncement& announcement = *aftermath_->Announcement();
    // A run with two hits prints three separator lines, one after each hit and one for the end; a
    // run without hits prints one.
    for (const std::string& hit : announcement.Hits()) {
        for (const std::string& line : TextToLines(hit))
            Write(out_, line);
        Write(out_, kSeparatorLine);
    }
    Write(out_, kSeparatorLine);
    // Flushed each run, so a reader of a pipe or file gets the hits before the push starts.
    out_.flush();
    const RunVerdict verdict = aftermath_->RunEnded({stopped, failure, host_.notes, siteWait}, RunTrigger::Automatic);
    for (const std::string& note : verdict.NewNotes)
        Write(err_, note);
    if (announcement.Count() > 0)
        Write(err_, announcement.Hint());
    // Reading *failure relies on RunEnded asking for a report only when it was given a failure.
    if (verdict.ReportFailure) {
        Write(err_, *failure);
        if (verdict.SiteWaitSeconds)
            Write(err_, "the site asked to wait " + std::to_string(*verdict.SiteWaitSeconds) + " s");
    }
    if (verdict.Streak)
        Write(err_, "the failures go on: " + std::to_string(verdict.Streak->FailedRuns) +
                        " runs in a row; the next waits are " + std::to_string(verdict.Streak->Factor) +
                        " times the interval");
    // Comes after RunEnded and the printing, so a slow push does not delay the hits on the screen.
    aftermath_->Deliver(stopped);
    err_.flush();
    // A failed push does not make the run a failed one; it is reported through PushFailed.
    return failure.has_value();
}

void Watcher::PushFailed(const std::string& failure) {
    Write(err_, "push failed: " + failure);
}

void Watcher::SaveFailed() {
    Write(err_, CurrentErrorMessage());
}

} // namespace tw::cli
