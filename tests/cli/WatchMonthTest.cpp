// Thirty days of watching on a fake clock: a run about every minute (jitter and backoff on) against
// a scripted site whose listings come and go, with server failures, push failures and restarts
// mixed in. Every listing a run saw is announced, and pushed, exactly once, or once more when it
// comes back after more than a week away; the state file holds only the last week's listings; the
// waits keep to their jitter and backoff; every failure streak is reported once.
#include "cli/Watcher.hpp"

#include "WatchFixture.hpp"
#include "search/profile/SiteProfile.hpp"
#include "text/Error.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>

namespace tw::cli {
namespace {

constexpr std::int64_t kStart = 1'800'000'000;
constexpr long long kRuns = 30 * 24 * 60;
constexpr std::int64_t kMinute = 60;
constexpr std::int64_t kDay = 24 * 60 * kMinute;

struct Span {
    std::int64_t from, to; // minutes since the start, 'to' excluded
    bool Holds(std::int64_t minute) const { return minute >= from && minute < to; }
};

bool AnyHolds(const std::vector<Span>& spans, std::int64_t minute) {
    return std::any_of(spans.begin(), spans.end(), [&](const Span& s) { return s.Holds(minute); });
}

// The month's script, drawn once from a fixed seed. A listing comes back either within five days
// or after more than nine, never close to the week the announced keys are kept.
struct Script {
    std::map<int, std::vector<Span>> listings;
    std::vector<Span> serverDown, pushDown;

    Script() {
        std::mt19937 draw(2026);
        const auto between = [&](std::int64_t low, std::int64_t high) {
            return std::uniform_int_distribution<std::int64_t>(low, high)(draw);
        };
        const std::int64_t month = kRuns;
        for (int id = 1; id <= 120; ++id) {
            std::int64_t from = between(0, month - 1);
            for (int episode = 0; episode < 3 && from < month; ++episode) {
                const std::int64_t length = between(0, 1) ? between(5, 180) : between(1 * 24 * 60, 4 * 24 * 60);
                listings[id].push_back({from, from + length});
                const std::int64_t gap = between(0, 1) ? between(60, 5 * 24 * 60) : between(9 * 24 * 60, 12 * 24 * 60);
                from += length + gap;
            }
        }
        for (int i = 0; i < 25; ++i) {
            const std::int64_t from = between(0, month - 1);
            serverDown.push_back({from, from + between(3, 150)});
        }
        for (int i = 0; i < 25; ++i) {
            const std::int64_t from = between(0, month - 1);
            pushDown.push_back({from, from + between(1, 180)});
        }
    }
};

class MonthWorld : public WatchWorld {
public:
    std::int64_t nowMs = kStart * 1000;
    std::mt19937_64 engine{7};
    std::vector<std::uint64_t> waits; // of the watcher running now

    std::int64_t NowSeconds() override { return nowMs / 1000; }
    double Random() override { return std::uniform_real_distribution<double>(0.0, 1.0)(engine); }
    bool Wait(std::uint64_t ms) override {
        waits.push_back(ms);
        nowMs += static_cast<std::int64_t>(ms);
        return true;
    }
    int StopRequests() override { return 0; }
    std::int64_t Minute() const { return (nowMs / 1000 - kStart) / kMinute; }
};

// The site at the world's minute: down, or a page of the listings there.
class MonthSite : public PageFetcher {
public:
    MonthSite(const Script& script, MonthWorld& world) : script_(script), world_(world) {}
    std::vector<bool> failed;                           // by run of the watcher running now
    std::map<int, std::vector<std::int64_t>> seenTimes; // by listing: the times a run saw it

    std::string Fetch(const std::string&) override {
        const std::int64_t minute = world_.Minute();
        failed.push_back(AnyHolds(script_.serverDown, minute));
        if (failed.back())
            throw Error("HTTP/1.1 503 Service Unavailable");
        std::vector<int> ids;
        for (const auto& [id, spans] : script_.listings) {
            if (AnyHolds(spans, minute)) {
                ids.push_back(id);
                seenTimes[id].push_back(world_.NowSeconds());
            }
        }
        return tw::testing::Page(ids);
    }

private:
    const Script& script_;
    MonthWorld& world_;
};

// How often each listing's address occurs in 'text'.
void CountListings(const std::string& text, std::map<int, int>& counts) {
    const std::string address = "http://tickets.example.com/item/";
    for (std::size_t at = text.find(address); at != std::string::npos; at = text.find(address, at + 1))
        ++counts[std::stoi(text.substr(at + address.size()))];
}

// The number of streaks of true in 'flags'.
int Streaks(const std::vector<bool>& flags) {
    int streaks = 0;
    for (std::size_t i = 0; i < flags.size(); ++i)
        streaks += flags[i] && (i == 0 || !flags[i - 1]);
    return streaks;
}

int Occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(WatchMonth, EveryListingAnnouncedOnceThroughFailuresAndRestarts) {
    // The state is saved, flushed to disk, whenever it changes: a few thousand times in the month.
    // In memory where the system has such a folder, so the test waits for no disk.
    const std::filesystem::path memory = "/dev/shm";
    const tw::testing::TempDir temp("tw-month-", std::filesystem::is_directory(memory) ? memory : "");
    const std::filesystem::path& dir = temp.Path();
    const CodePage code = CodePage::Utf8();
    const Collation collation("zh_CN", code);
    const SiteProfile profile = ReadSiteProfile(
        tw::testing::ExampleProfile("http://x", "[options]\njitter=20\nbackoff=1\n[alerts]\nnewonly=1\n"
                                                "notifyurl=http://push/\nnotifybody=[TEXT]\nnotifytype=text/plain\n"),
        code);
    const Script script;
    MonthWorld world;
    MonthSite site(script, world);

    std::map<int, int> printed, pushed;
    const long long restartsAt[] = {7000, 15000, 22000, 30500, 38000, kRuns};
    long long done = 0;
    for (const long long until : restartsAt) {
        SCOPED_TRACE("watcher ending at run " + std::to_string(until));
        world.waits.clear();
        site.failed.clear();
        std::vector<bool> pushFailed;
        const PushFunction push = [&](const PushRequest& request, const net::WaitHook&) {
            pushFailed.push_back(AnyHolds(script.pushDown, world.Minute()));
            if (pushFailed.back())
                return PushOutcome{PushOutcome::Result::Failed, "HTTP/1.1 502 Bad Gateway"};
            CountListings(request.Body, pushed);
            return PushOutcome{};
        };
        WatchHost host(world);
        host.departure = "北京";
        std::ostringstream out, err;
        Watcher watcher(profile, {{"上海", "2-5"}, 60000, until - done, dir / "seen.dat"}, host, site, push, world,
                        code, collation, out, err);
        watcher.Run();
        CountListings(out.str(), printed);

        // Each wait is the interval, stretched after a failed run (2, 4, 8, at most 16 times), and
        // spread by at most a fifth either way.
        ASSERT_EQ(site.failed.size(), static_cast<std::size_t>(until - done));
        ASSERT_EQ(world.waits.size(), site.failed.size() - 1);
        int factor = 1;
        for (std::size_t i = 0; i < world.waits.size(); ++i) {
            factor = site.failed[i] ? std::min(factor * 2, 16) : 1;
            ASSERT_GE(world.waits[i], 48000u * factor) << "wait " << i;
            ASSERT_LE(world.waits[i], 72000u * factor) << "wait " << i;
        }
        // Each streak of failed runs, and of failed pushes, is reported once.
        EXPECT_EQ(Occurrences(err.str(), "HTTP/1.1 503 Service Unavailable"), Streaks(site.failed));
        EXPECT_EQ(Occurrences(err.str(), "push failed: HTTP/1.1 502 Bad Gateway"), Streaks(pushFailed));

        // The state holds what was seen in the last week (to the hour), and is far from its bound.
        const std::string state = tw::testing::ReadAll((dir / "seen.dat").string());
        EXPECT_LT(state.size(), kMaxSeenFileBytes);
        std::set<int> lastWeek;
        for (const auto& [id, times] : site.seenTimes) {
            if (world.NowSeconds() - times.back() <= SeenStore::kMaxAgeSeconds + SeenStore::kRenewSeconds)
                lastWeek.insert(id);
        }
        // A line per key, and one per telephone and title ("t...").
        const auto listings = static_cast<std::size_t>(Occurrences(state, "\nt"));
        EXPECT_LE(listings, lastWeek.size());
        EXPECT_LE(static_cast<std::size_t>(Occurrences(state, "\n") - 1) - listings, lastWeek.size());

        done = until;
        world.nowMs += 5 * kMinute * 1000; // the watcher is down a few minutes
    }

    // Every listing a run saw was announced, and pushed, once for each time it came back after
    // more than a week away.
    int expectedTotal = 0;
    for (const auto& [id, times] : site.seenTimes) {
        int expected = 1;
        for (std::size_t i = 1; i < times.size(); ++i)
            expected += times[i] - times[i - 1] > SeenStore::kMaxAgeSeconds;
        expectedTotal += expected;
        EXPECT_EQ(printed[id], expected) << "listing " << id;
        EXPECT_EQ(pushed[id], expected) << "listing " << id;
    }
    EXPECT_EQ(printed.size(), site.seenTimes.size());
    // The script did what it is for: listings came back both ways, and both kinds of failure came.
    EXPECT_GT(expectedTotal, static_cast<int>(site.seenTimes.size()));
    EXPECT_GT(site.seenTimes.size(), 100u);
}

} // namespace
} // namespace tw::cli
