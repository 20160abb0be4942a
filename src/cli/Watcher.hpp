#pragma once
// The headless watcher: the search repeated like the window's automatic search, with the site
// profile's alerts and options. Each run prints what it announces (every hit, or the new ones with
// the new-only switch), each hit followed by the separator line, then one separator line that ends
// the run; the hint (有N张票 / 有N张新票) goes to standard error. After a run with something to
// announce the pushes go out (in parts when the hits do not fit into one); with the new-only switch
// the hits of a run whose push failed or was stopped are owed to the next push, which goes out
// after the next run. A refusal with Retry-After holds the next run back as the site asked, and the
// report says how long; under backoff a streak is told again at each doubling of its wait. The announced keys are
// saved after every run that changed them (added, owed, settled or forgotten some). The
// waits between runs follow the profile's jitter and backoff. A failed run, and a failed push, are
// reported on standard error once per failure streak, and so is each note on a page that reads
// nothing (CliHost::notes). All of this after a run is the aftermath the window shares
// (alerts/RunAftermath), with FailureReports::OncePerStreak and its reports on standard error.
//
// Stops: a first stop request (SIGINT, SIGTERM, SIGHUP) ends the wait at once, or lets the run in progress
// and its push finish; the watcher then ends with its state saved. A second request during a run
// stops the run at its next page line or network wait, as the window's close does.
//
// Time, randomness, stop requests and the page request are passed in, so tests drive the watcher
// with a fake clock. Tested by WatcherTest.cpp and WatchCommandTest.cpp.
#include "alerts/PushSender.hpp"
#include "alerts/RunAftermath.hpp"
#include "cli/CliHost.hpp"
#include "search/SearchHost.hpp"
#include "search/SearchRun.hpp"
#include "search/profile/SiteProfile.hpp"
#include "text/CodePage.hpp"
#include "text/Collation.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>

namespace tw::cli {

// What the watcher asks of the world around it.
class WatchWorld {
public:
    virtual ~WatchWorld() = default;
    virtual std::int64_t NowSeconds() = 0; // unix time
    virtual double Random() = 0;           // in [0, 1)
    // Waits 'ms' milliseconds, or less when a stop is requested meanwhile. False when a stop ended it.
    virtual bool Wait(std::uint64_t ms) = 0;
    // How many stop requests have arrived so far.
    virtual int StopRequests() = 0;
};

// The world of the running program: the system clock, a random device, and SIGINT, SIGTERM and SIGHUP as
// stop requests (its constructor installs their handlers). Waits are cut into short slices so a
// signal ends them at once.
class SystemWatchWorld : public WatchWorld {
public:
    SystemWatchWorld();
    std::int64_t NowSeconds() override;
    double Random() override;
    bool Wait(std::uint64_t ms) override;
    int StopRequests() override;
};

// The watcher's stand-in for the window during a run: the CLI host whose hits go to the run's
// aftermath.
class WatchHost : public CliHost {
public:
    explicit WatchHost(WatchWorld& world) : world_(world) {}
    RunAftermath* aftermath = nullptr;
    // A second stop request stops the run.
    bool ProcessEvents() override { return world_.StopRequests() < 2; }
    void AppendHit(std::string_view text, std::string_view url, std::string_view phone,
                   std::string_view title) override;
    bool AnnouncedBefore(std::string_view url, std::string_view phone) override {
        return aftermath && aftermath->AnnouncedBefore(url, phone);
    }

private:
    WatchWorld& world_;
};

// Sends a push; the program's is SendPush over the page client.
using PushFunction = std::function<PushOutcome(const PushRequest& request, const net::WaitHook& hook)>;

struct WatchSetup {
    RunInputs Inputs;
    std::uint64_t IntervalMs = 60000;
    long long Runs = 0;              // 0: until a stop request
    std::filesystem::path StatePath; // seen.dat, used with the new-only switch
};

class Watcher : private AftermathReports {
public:
    // Everything passed in must outlive the watcher. 'host' is the host 'fetcher' lets events
    // through with.
    Watcher(const SiteProfile& profile, WatchSetup setup, WatchHost& host, PageFetcher& fetcher, PushFunction push,
            WatchWorld& world, const CodePage& codePage, const Collation& collation, std::ostream& out,
            std::ostream& err);

    // Runs until the run count is reached or a stop is requested. Returns the exit status: 0 when
    // the last run succeeded and the state was saved, 1 otherwise.
    int Run();

private:
    // One run, its output, state and push. Returns true when the run failed.
    bool OneRun();
    // The aftermath's failures, on standard error.
    void PushFailed(const std::string& failure) override;
    void SaveFailed() override;

    const SiteProfile& profile_;
    WatchSetup setup_;
    WatchHost& host_;
    PageFetcher& fetcher_;
    PushFunction push_;
    WatchWorld& world_;
    const CodePage& codePage_;
    const Collation& collation_;
    std::ostream& out_;
    std::ostream& err_;
    std::optional<RunAftermath> aftermath_; // from the start of Run()
};

} // namespace tw::cli
