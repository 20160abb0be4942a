// ticketwatch-cli watch: the search repeated on a timer without a window (see Watcher.hpp).
#include "alerts/FolderClaim.hpp"
#include "cli/Commands.hpp"
#include "cli/Options.hpp"
#include "cli/Watcher.hpp"
#include "net/HttpClient.hpp"
#include "search/page/PageFetchers.hpp"
#include "text/CodePage.hpp"
#include "text/Collation.hpp"
#include "text/FilePath.hpp"

#include <chrono>
#include <iostream>
#include <thread>

namespace tw::cli {

namespace {

// Goes to standard output with --help and to standard error after a usage problem.
constexpr const char* kUsage =
    "Usage: ticketwatch-cli watch [--profile FILE] --from TEXT --to TEXT --date TEXT\n"
    "                             [--keywords FILE] --every SECONDS [--runs N] [--state FILE]\n"
    "\n"
    "Repeats the search every SECONDS seconds, as the window's automatic search does, with the\n"
    "site profile's [alerts] and [options]. Each run prints what it announces (every hit, or only\n"
    "the new ones with newonly=1), each hit followed by a separator line, and one more separator\n"
    "line at the end of the run; 有N张票 (有N张新票) goes to standard error. After a run with\n"
    "something to announce the push of notifyurl goes out. A failed run and a failed push are\n"
    "reported on standard error once per failure streak; the watcher goes on.\n"
    "  --profile FILE    the site profile (function.ini)\n"
    "  --from TEXT       departure city\n"
    "  --to TEXT         destination cities, separated by '|'\n"
    "  --date TEXT       dates, separated by '|'\n"
    "  --keywords FILE   exclusion keywords, one per line\n"
    "  --every SECONDS   the interval between runs, at least 1\n"
    "  --runs N          stop after N runs (0, the default: never)\n"
    "  --state FILE      the announced hits with newonly=1 (default: seen.dat beside the profile)\n"
    "Without --profile, function.ini is taken from the folder of the ticketwatch-cli program file\n"
    "when it is there, else from $XDG_CONFIG_HOME/ticketwatch/ (~/.config/ticketwatch/ by default).\n"
    "One watcher per state file: a watcher whose state file a window (the folder's seen.dat) or\n"
    "another watcher already uses says so and ends.\n"
    "SIGINT, SIGTERM or SIGHUP (a closed terminal) ends the wait at once, or the watcher after the\n"
    "run in progress, with the state saved; a second one stops the run in progress.\n"
    "Exit status: 0 when the last run succeeded, 1 when it failed, the state could not be saved,\n"
    "the state file is in use or the profile, keywords or state could not be read at the start, 2\n"
    "for a usage error.\n";

// Returns the exit status for a usage error, so a failed check in WatchCommand can end with
// "return Usage(...)".
int Usage(const std::string& problem) {
    std::cerr << "ticketwatch-cli watch: " << problem << "\n" << kUsage;
    return 2;
}

// A count of digits only, at most 'max'.
std::optional<long long> ReadCount(const std::string& text, long long max) {
    // At most twelve digits keep the value below 10^12, so the sum cannot overflow a long long.
    // Leading zeros count towards the twelve.
    if (text.empty() || text.size() > 12)
        return std::nullopt;
    long long value = 0;
    for (char c : text) {
        // Signs, blanks and decimal points are refused too: "-1", "+5" and "1.5" all give nullopt.
        if (c < '0' || c > '9')
            return std::nullopt;
        // "45" goes 0 * 10 + 4 = 4, then 4 * 10 + 5 = 45.
        value = value * 10 + (c - '0');
    }
    return value <= max ? std::optional(value) : std::nullopt;
}

// How long a start waits for the holder of its state file's claim to say who it is (it may be
// starting just now), in pauses of kHolderPauseMs.
constexpr int kHolderPauses = 20;
// Twenty pauses of 50 ms make a start give up on the holder's name after about one second.
constexpr int kHolderPauseMs = 50;

// Throws Error when another watcher or a window holds the claim.
void CheckClaim(const FolderClaim& claim, const std::filesystem::path& statePath) {
    if (claim.Held())
        return;
    // Asked once before the loop, so a holder that is already known is reported without a pause.
    std::optional<Claimant> holder = claim.Holder();
    for (int pause = 0; !holder && pause < kHolderPauses; ++pause) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kHolderPauseMs));
        holder = claim.Holder();
    }
    // A holder still unknown after the pauses gets the general wording; one that is known and not
    // Claimant::Watch is taken to be a window.
    const char* who = !holder                      ? "another ticketwatch"
                      : *holder == Claimant::Watch ? "another ticketwatch-cli watch"
                                                   : "the ticketwatch window of its folder";
    // WatchCommand's handler prints this text and returns 1, so a state file in use is a failure
    // and not a usage error.
    throw Error("The state file " + PathToText(statePath) + " is in use by " + who +
                "; end that one first, or give this watcher a state file of its own with --state");
}

} // namespace

// The options are checked before the profile, keywords or state are touched, and a problem there
// returns 2. From the try block on, failures arrive as exceptions and return 1; otherwise the
// status is that of Watcher::Run.
int WatchCommand(const Args& args) {
    const ParsedOptions options = ParseOptions(
        args, {{"--profile"}, {"--from"}, {"--to"}, {"--date"}, {"--keywords"}, {"--every"}, {"--runs"}, {"--state"}});
    // Looked at before Problem, so when both are set the help text wins and the status is 0.
    if (options.Help) {
        std::cout << kUsage;
        return 0;
    }
    if (!options.Problem.empty())
        return Usage(options.Problem);
    const auto from = options.Get("--from"), to = options.Get("--to"), date = options.Get("--date");
    if (!from || !to || !date)
        return Usage("--from, --to, --date and --every are required");
    const auto everyText = options.Get("--every");
    if (!everyText)
        return Usage("--from, --to, --date and --every are required");
    // The timer's longest interval is 4294967 seconds.
    const auto every = ReadCount(*everyText, 4294967);
    // ReadCount accepts "0", so the lower bound needs its own test. The check for nullopt has to
    // come first, because *every may only be read when a value is there.
    if (!every || *every < 1)
        return Usage("--every takes a number of seconds from 1 to 4294967");
    // A missing --runs is read as "0", which Watcher::Run takes as no limit.
    const auto runs = ReadCount(options.Get("--runs").value_or("0"), 1'000'000'000'000);
    if (!runs)
        return Usage("--runs takes a number of runs (0: never stop)");
    std::string profilePath = options.Get("--profile").value_or("");
    // An empty --profile value falls back to the default as well.
    if (profilePath.empty())
        profilePath = DefaultProfilePath();

    try {
        // The code page comes first because the collation, the profile, the keywords and the
        // client are all built with it.
        const CodePage codePage = CodePage::FromLocale();
        const Collation collation = Collation::FromLocale(codePage);
        const SiteProfile profile = LoadProfileFile(profilePath, codePage);
        WatchSetup setup;
        setup.Inputs = {*to, *date};
        // Widened before the multiplication. The largest interval gives 4294967 * 1000 =
        // 4294967000, still below 2^32 = 4294967296.
        setup.IntervalMs = static_cast<std::uint64_t>(*every) * 1000;
        setup.Runs = *runs;
        // For a profile given as conf/function.ini the default state file is in conf. A bare file
        // name has an empty parent path, which puts the state file in the working directory.
        setup.StatePath = options.Get("--state") ? PathFromText(*options.Get("--state"))
                                                 : PathFromText(profilePath).parent_path() / kSeenFileName;
        // Held for the watcher's life, so that no window or other watcher writes the same state.
        const FolderClaim claim(SeenFileKey(setup.StatePath), Claimant::Watch);
        // Has to come before watcher.Run(), which loads the state.
        CheckClaim(claim, setup.StatePath);
        // Installs the signal handlers, so from here on a stop signal is counted and no longer
        // ends the process by itself. Declared before the host and the watcher, which keep
        // references to it.
        SystemWatchWorld world;
        WatchHost host(world);
        host.departure = *from;
        if (const auto keywords = options.Get("--keywords"))
            host.keywords = ReadKeywordFile(*keywords, codePage);
        // One client for the pages and the pushes, as in the window.
        net::HttpClient client(codePage);
        // Built on the same host the watcher gets, so a second stop request seen by the host's
        // ProcessEvents can also reach a page request.
        const std::unique_ptr<PageFetcher> fetcher =
            MakePageFetcher(client, host, profile.Options, codePage, PathFromText(profilePath).parent_path());
        const net::ClientOptions clientOptions{profile.Options.Https != 0, profile.Options.UserAgent};
        // Captures the client and its options by reference. Both are declared before the watcher
        // and so are destroyed after it.
        const auto push = [&](const PushRequest& request, const net::WaitHook& hook) {
            return SendPush(client, clientOptions, request, hook);
        };
        Watcher watcher(profile, setup, host, *fetcher, push, world, codePage, collation, std::cout, std::cerr);
        return watcher.Run();
    } catch (...) {
        // Flushed first, so that results already printed come before the error message when both
        // streams go to the same terminal.
        std::cout.flush();
        std::cerr << CurrentErrorMessage() << "\n";
        return 1;
    }
}

} // namespace tw::cli
