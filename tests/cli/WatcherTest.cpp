// The watcher on a fake clock: what each run prints and announces, the state across runs and a
// restart, the push after a run and its failure streaks, jitter and backoff of the waits, stops.
#include "cli/Watcher.hpp"

#include "WatchFixture.hpp"
#include "net/NetTestSupport.hpp"
#include "net/ScriptedServer.hpp"
#include "search/page/HttpFetcher.hpp"
#include "search/profile/SiteProfile.hpp"
#include "text/Error.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace tw::cli {
namespace {

using tw::testing::Page;

constexpr std::int64_t kStart = 1'800'000'000;

class FakeWorld : public WatchWorld {
public:
    std::atomic<std::int64_t> now = kStart; // also read by a test site's thread
    double random = 0.5;
    std::vector<std::uint64_t> waits;
    int stops = 0;
    std::size_t stopAtWait = 0; // the wait (1-based) a stop request ends; 0: none

    FakeWorld() = default;
    FakeWorld& operator=(const FakeWorld& other) {
        now = other.now.load();
        random = other.random;
        waits = other.waits;
        stops = other.stops;
        stopAtWait = other.stopAtWait;
        return *this;
    }

    std::int64_t NowSeconds() override { return now; }
    double Random() override { return random; }
    bool Wait(std::uint64_t ms) override {
        waits.push_back(ms);
        now += static_cast<std::int64_t>(ms / 1000);
        if (waits.size() == stopAtWait) {
            stops = 1;
            return false;
        }
        return true;
    }
    int StopRequests() override { return stops; }
};

// Pages by fetch, in order; an empty text fails the fetch like a server that is down.
class FakePages : public PageFetcher {
public:
    std::vector<std::string> pages;
    std::function<void(std::size_t)> onFetch; // called with the fetch's index
    std::size_t next = 0;
    std::string Fetch(const std::string&) override {
        const std::size_t i = next++;
        if (onFetch)
            onFetch(i);
        const std::string& page = pages.at(std::min(i, pages.size() - 1));
        if (page.empty())
            throw Error("Socket Error # 10061\r\nConnection refused.");
        return page;
    }
};

class WatcherTest : public ::testing::Test {
protected:
    struct Outcome {
        int status;
        std::string out, err;
        std::vector<PushRequest> pushes;
    };

    // A watcher of 北京 -> 上海 on 2-5 with the profile's extra sections, run to its end.
    Outcome Watch(const std::string& extra, PageFetcher& pages, long long runs,
                  std::vector<PushOutcome> pushOutcomes = {}) {
        const SiteProfile profile = ReadSiteProfile(tw::testing::ExampleProfile(base_, extra), code_);
        WatchHost host(world_);
        host.departure = "北京";
        std::vector<PushRequest> pushes;
        const PushFunction push = [&](const PushRequest& request, const net::WaitHook&) {
            pushes.push_back(request);
            return pushes.size() <= pushOutcomes.size() ? pushOutcomes[pushes.size() - 1] : PushOutcome{};
        };
        std::ostringstream out, err;
        Watcher watcher(profile, {{to_, "2-5"}, 60000, runs, dir_ / "seen.dat"}, host, pages, push, world_, code_,
                        collation_, out, err);
        const int status = watcher.Run();
        return {status, out.str(), err.str(), pushes};
    }

    tw::testing::TempDir temp_{"tw-watcher-"};
    const std::filesystem::path& dir_ = temp_.Path();
    std::string to_ = "上海";       // the destinations
    std::string base_ = "http://x"; // the site's address
    FakeWorld world_;
    CodePage code_ = CodePage::Utf8();
    Collation collation_{"zh_CN", CodePage::Utf8()};
};

std::string Hit(int id) {
    return "北京-上海 2-5 G" + std::to_string(id) + " 二等座\nhttp://tickets.example.com/item/" + std::to_string(id) +
           "\n1380000" + std::to_string(1000 + id) + "\n备注\n--------------------------------\n";
}
const std::string kRunEnd = "--------------------------------\n";

TEST_F(WatcherTest, NewOnlyAcrossRunsAndARestart) {
    const std::string alerts = "[alerts]\nnewonly=1\nnotifyurl=http://push/KEY/[TITLE]/[COUNT]\n";
    FakePages pages;
    pages.pages = {Page({1, 2}), Page({1, 2}), Page({3, 1, 2})};
    const Outcome first = Watch(alerts, pages, 3);
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, Hit(1) + Hit(2) + kRunEnd + kRunEnd + Hit(3) + kRunEnd);
    EXPECT_EQ(first.err, "有2张新票\n有1张新票\n");
    ASSERT_EQ(first.pushes.size(), 2u); // none after the run with nothing new
    EXPECT_EQ(first.pushes[0].Url, "http://push/KEY/%E7%A5%A8/2");
    EXPECT_EQ(first.pushes[1].Url, "http://push/KEY/%E7%A5%A8/1");
    ASSERT_TRUE(std::filesystem::exists(dir_ / "seen.dat"));

    // A restart reads the state: the same listings are not new; a fourth one is.
    FakePages again;
    again.pages = {Page({2, 3, 1}), Page({4, 1})};
    const Outcome second = Watch(alerts, again, 2);
    EXPECT_EQ(second.out, kRunEnd + Hit(4) + kRunEnd);
    EXPECT_EQ(second.err, "有1张新票\n");

    // A damaged state file starts afresh: everything is new again, nothing crashes.
    std::ofstream(dir_ / "seen.dat", std::ios::binary) << "ticketwatch seen 1\n\xff\xfe garbage\n";
    FakePages third;
    third.pages = {Page({1})};
    const Outcome afresh = Watch(alerts, third, 1);
    EXPECT_EQ(afresh.out, Hit(1) + kRunEnd);
    EXPECT_EQ(afresh.status, 0);
}

TEST_F(WatcherTest, WithoutTheSwitchEveryRunAnnouncesEveryHit) {
    FakePages pages;
    pages.pages = {Page({1, 2}), Page({}), Page({1})};
    const Outcome o = Watch("[alerts]\nnotifyurl=http://push/s?t=[TEXT]\n", pages, 3);
    EXPECT_EQ(o.out, Hit(1) + Hit(2) + kRunEnd + kRunEnd + Hit(1) + kRunEnd);
    // The empty page is noted: it holds no listing.
    EXPECT_EQ(o.err,
              "有2张票\nnote: the page for 上海 (http://x/piao/上海.html?from=北京) holds no line with the start "
              "key '<div class=\"ticket\">'\n有1张票\n");
    ASSERT_EQ(o.pushes.size(), 2u);
    // The text: the hint, then the hits' lines.
    EXPECT_EQ(o.pushes[1].Url, "http://push/s?t=" + PercentEncode("有1张票\n北京-上海 2-5 G1 二等座\n"
                                                                  "http://tickets.example.com/item/1\n"
                                                                  "13800001001\n备注"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "seen.dat")); // no state without the switch
}

TEST_F(WatcherTest, APageThatReadsNothingIsNotedOncePerStreakOnStandardError) {
    FakePages pages;
    pages.pages = {"<html>empty</html>", "<html>empty</html>", Page({1}), "<html>empty</html>"};
    const Outcome o = Watch("", pages, 4);
    const std::string note = "note: the page for 上海 (http://x/piao/上海.html?from=北京) holds no line with the start "
                             "key '<div class=\"ticket\">'\n";
    EXPECT_EQ(o.err, note + "有1张票\n" + note);
    EXPECT_EQ(o.out, kRunEnd + kRunEnd + Hit(1) + kRunEnd + kRunEnd);
}

TEST_F(WatcherTest, FailuresAreReportedOncePerStreakAndBackoffStretchesTheWaits) {
    FakePages pages;
    pages.pages = {"", "", "", Page({1}), "", Page({1})};
    world_.random = 0.75; // +10 % with jitter=20
    const Outcome o = Watch("[options]\njitter=20\nbackoff=1\n", pages, 6);
    EXPECT_EQ(world_.waits, (std::vector<std::uint64_t>{132000, 264000, 528000, 66000, 132000}));
    const std::string failure = "Socket Error # 10061\r\nConnection refused.\nin the page request for 上海 "
                                "(http://x/piao/上海.html?from=北京)\n";
    // The streak is told again at each doubling of the wait.
    EXPECT_EQ(o.err, failure + "the failures go on: 2 runs in a row; the next waits are 4 times the interval\n" +
                         "the failures go on: 3 runs in a row; the next waits are 8 times the interval\n" +
                         "有1张票\n" + failure + "有1张票\n");
    EXPECT_EQ(o.status, 0); // the last run succeeded

    FakePages failing;
    failing.pages = {Page({1}), ""};
    world_.waits.clear();
    const Outcome last = Watch("", failing, 2);
    EXPECT_EQ(world_.waits, (std::vector<std::uint64_t>{60000})); // no switches: the plain interval
    EXPECT_EQ(last.status, 1);                                    // the last run failed
}

TEST_F(WatcherTest, PushFailuresAreReportedOncePerStreak) {
    FakePages pages;
    pages.pages = {Page({1})};
    const PushOutcome failed{PushOutcome::Result::Failed, "HTTP/1.1 500 Internal Server Error"};
    const Outcome o = Watch("[alerts]\nnotifyurl=http://push/\n", pages, 5, {failed, failed, {}, failed, failed});
    EXPECT_EQ(o.pushes.size(), 5u);
    EXPECT_EQ(o.status, 0); // a failed push never fails the watcher
    std::string expected;
    for (int run = 1; run <= 5; ++run) {
        expected += "有1张票\n";
        if (run == 1 || run == 4)
            expected += "push failed: HTTP/1.1 500 Internal Server Error\n";
    }
    EXPECT_EQ(o.err, expected);
}

// A hit counts as announced once its push went out: the hits of a run whose push failed, or that a
// stop cut short, go with the next push that succeeds, after a restart too.
TEST_F(WatcherTest, HitsOfAFailedOrStoppedPushGoWithTheNextPush) {
    const std::string alerts = "[alerts]\nnewonly=1\nnotifyurl=http://push/[COUNT]\n";
    const PushOutcome failed{PushOutcome::Result::Failed, "HTTP/1.1 500 Internal Server Error"};
    FakePages pages;
    pages.pages = {Page({1}), Page({1, 2}), Page({1, 2}), Page({1, 2})};
    const Outcome o = Watch(alerts, pages, 4, {failed, failed});
    EXPECT_EQ(o.out, Hit(1) + kRunEnd + Hit(2) + kRunEnd + kRunEnd + kRunEnd); // each shown once
    ASSERT_EQ(o.pushes.size(), 3u); // retried after the quiet run, then nothing is owed
    EXPECT_EQ(o.pushes[1].Url, "http://push/2");
    EXPECT_EQ(o.pushes[2].Url, "http://push/2");

    // A second stop request cuts the run short after the hits of its first destination: they are
    // shown but not pushed, and the next watcher pushes them.
    to_ = "上海|广州";
    FakePages stopping;
    stopping.pages = {Page({3}), Page({})};
    stopping.onFetch = [&](std::size_t i) { world_.stops = i == 1 ? 2 : 0; };
    const Outcome stopped = Watch(alerts, stopping, 0);
    EXPECT_EQ(stopped.out, Hit(3) + kRunEnd);
    EXPECT_TRUE(stopped.pushes.empty());
    world_.stops = 0;
    to_ = "上海";
    FakePages again;
    again.pages = {Page({})};
    const Outcome next = Watch(alerts, again, 1);
    EXPECT_EQ(next.out, kRunEnd);
    ASSERT_EQ(next.pushes.size(), 1u);
    EXPECT_EQ(next.pushes[0].Url, "http://push/1");
}

// A site that takes one request every five minutes and refuses the others with 429 and the
// seconds left in Retry-After, watched every minute. Each line: the request's minute and status.
TEST_F(WatcherTest, ARateLimitedSiteIsAskedAgainNoSoonerThanItWishes) {
    std::mutex mutex;
    std::optional<std::int64_t> lastServed;
    std::string requests;
    tw::testing::ScriptedServer site([&](const std::string&) -> std::optional<tw::testing::Reply> {
        const std::int64_t t = world_.now.load();
        const std::lock_guard<std::mutex> lock(mutex);
        const std::string minute = std::to_string((t - kStart) / 60);
        if (lastServed && t - *lastServed < 300) {
            requests += minute + " 429\n";
            return tw::testing::Status("HTTP/1.1 429 Too Many Requests",
                                       "Retry-After: " + std::to_string(300 - (t - *lastServed)) + "\r\n");
        }
        lastServed = t;
        requests += minute + " 200\n";
        return tw::testing::Ok(Page({1}));
    });
    base_ = site.Base();
    net::HttpClient client(tw::testing::TestLimits(), nullptr, code_);
    WatchHost fetchHost(world_);
    HttpFetcher fetcher(client, fetchHost);
    const Outcome o = Watch("", fetcher, 8);
    // Asked every minute, the site refused three requests of four; now each refusal is followed
    // by the wait it asked for.
    EXPECT_EQ(requests, "0 200\n1 429\n5 200\n6 429\n10 200\n11 429\n15 200\n16 429\n");
    EXPECT_EQ(world_.waits, (std::vector<std::uint64_t>{60000, 240000, 60000, 240000, 60000, 240000, 60000}));
    const std::string refusal = "HTTP/1.1 429 Too Many Requests\nin the page request for 上海 (" + site.Base() +
                                "/piao/上海.html?from=北京)\nthe site asked to wait 240 s\n";
    EXPECT_EQ(o.err, "有1张票\n" + refusal + "有1张票\n" + refusal + "有1张票\n" + refusal + "有1张票\n" + refusal);
}

// Hits that do not fit into one push go in pushes right after it; a hit counts as announced once
// its push went out, and the hits of a push that failed go with the next run's pushes.
TEST_F(WatcherTest, PushesInPartsAndTheHitsOfAFailedPartGoNext) {
    std::vector<int> ids;
    for (int id = 1; id <= 40; ++id)
        ids.push_back(id);
    const PushOutcome failed{PushOutcome::Result::Failed, "HTTP/1.1 500 Internal Server Error"};
    FakePages pages;
    pages.pages = {Page(ids), Page(ids)};
    const Outcome o =
        Watch("[alerts]\nnewonly=1\nnotifyurl=http://push/[COUNT]?t=[TEXT]\n", pages, 2, {PushOutcome{}, failed});
    std::vector<std::string> counts;
    long long pushed = 0;
    for (const PushRequest& push : o.pushes) {
        const std::string count = push.Url.substr(12, push.Url.find('?') - 12);
        counts.push_back(count);
        EXPECT_LE(push.Url.size(), 12 + count.size() + 3 + 3 * kMaxPushTextBytes);
    }
    ASSERT_GE(o.pushes.size(), 4u) << "two parts in the first run, the failed one again in the second";
    // Run 1: part 1 went out, part 2 failed; run 2: the owed hits of part 2 and on, nothing new.
    // Every push carries the headline of the hits its run pushes.
    const long long first = std::stoll(counts[0]);
    for (std::size_t i = 0; i < o.pushes.size(); ++i)
        EXPECT_EQ(o.pushes[i].Url.find(PercentEncode("有" + std::to_string(i < 2 ? 40 : 40 - first) + "张新票\n")),
                  12 + counts[i].size() + 3)
            << "push " << i;
    EXPECT_EQ(counts[1], counts[2]);
    for (std::size_t i = 2; i < counts.size(); ++i)
        pushed += std::stoll(counts[i]);
    EXPECT_EQ(first + pushed, 40);
    EXPECT_EQ(o.err, "有40张新票\npush failed: HTTP/1.1 500 Internal Server Error\n");
    EXPECT_EQ(o.out.find("【新】"), std::string::npos);
}

// With a heartbeat every ten minutes and runs every minute, a push says that the watch goes on.
TEST_F(WatcherTest, AHeartbeatEveryPeriodOfTheWatch) {
    FakePages pages;
    pages.pages = {Page({1}), "", Page({})};
    const Outcome o = Watch("[alerts]\nheartbeat=10\nnotifyurl=http://push/s?t=[TEXT]\n", pages, 25);
    std::vector<std::string> beats;
    for (const PushRequest& push : o.pushes)
        if (push.Url.find(PercentEncode("有1张票")) == std::string::npos)
            beats.push_back(push.Url);
    EXPECT_EQ(beats, (std::vector<std::string>{
                         "http://push/s?t=" +
                             PercentEncode("仍在监视：10次搜索，1次失败，票1张，上次失败：Socket Error # 10061"),
                         "http://push/s?t=" + PercentEncode("仍在监视：10次搜索，0次失败，票0张")}));
    FakePages without;
    without.pages = {Page({})};
    EXPECT_TRUE(Watch("[alerts]\nnotifyurl=http://push/s?t=[TEXT]\n", without, 25).pushes.empty());
}

// A seller who reposts word for word (a new address, the same telephone and title) is not
// announced again under newonly, across a restart too; the same telephone with another title is.
TEST_F(WatcherTest, ARepostIsNotNew) {
    const std::string alerts = "[alerts]\nnewonly=1\nnotifyurl=http://push/[COUNT]\n";
    const auto reposted = [](std::string page, int id, int at) {
        const std::string from = "item/" + std::to_string(id) + "\"", to = "item/" + std::to_string(at) + "\"";
        page.replace(page.find(from), from.size(), to);
        return page;
    };
    FakePages pages;
    pages.pages = {Page({1, 2}), reposted(Page({1}), 1, 101)};
    const Outcome first = Watch(alerts, pages, 2);
    EXPECT_EQ(first.err, "有2张新票\n");
    ASSERT_EQ(first.pushes.size(), 1u);
    FakePages again;
    // Listing 2 again at a third address; listing 3 carries listing 1's telephone under its own title.
    std::string other = Page({3});
    other.replace(other.find("138-0000-1003"), 13, "138-0000-1001");
    again.pages = {reposted(Page({2}), 2, 202) + other};
    const Outcome second = Watch(alerts, again, 1);
    EXPECT_EQ(second.err, "有1张新票\n");
    EXPECT_NE(second.out.find("G3"), std::string::npos);
}

// With jitter 100 the draw 0 would give no wait at all; the wait is 1 ms.
TEST_F(WatcherTest, TheShortestDrawOfTheJitterStillWaits) {
    FakePages pages;
    pages.pages = {Page({})};
    world_.random = 0.0;
    Watch("[options]\njitter=100\n", pages, 3);
    EXPECT_EQ(world_.waits, (std::vector<std::uint64_t>{1, 1}));
}

// The state that cannot be saved fails the watcher, with the message once, though later runs
// have nothing new to save.
TEST_F(WatcherTest, AStateThatCannotBeSavedFailsTheWatcher) {
    FakePages pages;
    pages.pages = {Page({1})};
    std::filesystem::create_directories(dir_ / "seen.dat" / "in the way");
    const Outcome o = Watch("[alerts]\nnewonly=1\n", pages, 3);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "有1张新票\nCannot create file \"" + (dir_ / "seen.dat").string() + "\". Is a directory\n");
}

TEST_F(WatcherTest, StopRequests) {
    const std::string alerts = "[alerts]\nnewonly=1\n";
    // A stop during the wait ends the watcher at once with the state saved.
    FakePages pages;
    pages.pages = {Page({1})};
    world_.stopAtWait = 1;
    const Outcome waiting = Watch(alerts, pages, 0);
    EXPECT_EQ(waiting.status, 0);
    EXPECT_EQ(waiting.out, Hit(1) + kRunEnd);
    EXPECT_EQ(world_.waits.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "seen.dat"));

    // A first stop during a run lets it finish, with its push; no wait follows.
    world_ = FakeWorld();
    FakePages finishing;
    finishing.pages = {Page({2})};
    finishing.onFetch = [&](std::size_t) { world_.stops = 1; };
    const Outcome finished = Watch("[alerts]\nnotifyurl=http://push/\n", finishing, 0);
    EXPECT_EQ(finished.out, Hit(2) + kRunEnd);
    EXPECT_EQ(finished.pushes.size(), 1u);
    EXPECT_TRUE(world_.waits.empty());

    // A second one stops the run at its next page line: nothing is announced or pushed.
    world_ = FakeWorld();
    FakePages stopping;
    stopping.pages = {Page({3})};
    stopping.onFetch = [&](std::size_t) { world_.stops = 2; };
    const Outcome stopped = Watch("[alerts]\nnotifyurl=http://push/\n", stopping, 0);
    EXPECT_EQ(stopped.out, kRunEnd);
    EXPECT_EQ(stopped.err, "");
    EXPECT_TRUE(stopped.pushes.empty());
    EXPECT_EQ(stopped.status, 0);
}

} // namespace
} // namespace tw::cli
