#include "alerts/RunAftermath.hpp"

#include "TestPlatform.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tw {
namespace {

// '%XX' sequences of a push address decoded.
std::string PercentDecodeForTest(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Records the aftermath's own reports.
class Reports : public AftermathReports {
public:
    std::vector<std::string> pushFailures;
    void PushFailed(const std::string& failure) override { pushFailures.push_back(failure); }
    void SaveFailed() override {}
};

// The window and the watcher differ in which failed automatic runs they report, and in nothing
// else: a run the user started is always answered, a stopped run is no failure, a streak under
// backoff is told once by both; the backoff stretches the waits the same for both.
TEST(RunAftermath, WhichFailuresAreReported) {
    // A run: 'a' automatic failed, 'A' automatic went well, 'm' manual failed, 'M' manual went
    // well, 's' stopped. Each run's verdict: 'r' reported, '-' not, then the wait factor after it.
    const struct Row {
        const char* name;
        FailureReports reports;
        int backoff;
        const char* runs;
        const char* verdicts;
        std::vector<std::uint64_t> waits; // the wait after each run, for an interval of 1000 ms
    } rows[] = {
        {"window", FailureReports::EachUnlessBackoff, 0, "aaAa", "rr-r", {1000, 1000, 1000, 1000}},
        {"window, backoff", FailureReports::EachUnlessBackoff, 1, "aaAa", "r--r", {2000, 4000, 1000, 2000}},
        {"watcher", FailureReports::OncePerStreak, 0, "aaAa", "r--r", {1000, 1000, 1000, 1000}},
        {"watcher, backoff", FailureReports::OncePerStreak, 1, "aaAa", "r--r", {2000, 4000, 1000, 2000}},
        // a manual run is answered inside a streak, keeps the stretched wait when it fails, and
        // ends the stretch when the site answers again
        {"manual", FailureReports::OncePerStreak, 1, "aammMa", "r-rr-r", {2000, 4000, 4000, 4000, 1000, 2000}},
        // a stop tells nothing and changes nothing
        {"stopped", FailureReports::OncePerStreak, 1, "asa", "r--", {2000, 2000, 4000}},
    };
    const CodePage code = CodePage::Utf8();
    const Collation collation("zh_CN", code);
    for (const Row& row : rows) {
        AftermathSetup setup;
        setup.Backoff = row.backoff;
        setup.Reports = row.reports;
        Reports reports;
        RunAftermath aftermath(setup, reports, code, collation);
        std::string verdicts;
        std::vector<std::uint64_t> waits;
        for (const char* run = row.runs; *run; ++run) {
            const char c = *run;
            RunOutcome outcome{c == 's', std::nullopt, {}, std::nullopt};
            if (c == 'a' || c == 'm')
                outcome.Failure = "HTTP/1.1 503 Service Unavailable";
            const RunTrigger trigger = c == 'm' || c == 'M' ? RunTrigger::Manual : RunTrigger::Automatic;
            verdicts += aftermath.RunEnded(outcome, trigger).ReportFailure ? 'r' : '-';
            waits.push_back(aftermath.NextWait(1000, 0.5));
        }
        EXPECT_EQ(verdicts, row.verdicts) << row.name;
        EXPECT_EQ(waits, row.waits) << row.name;
    }
}

// A page that reads nothing run after run is told of once, and again after a run without it.
TEST(RunAftermath, NotesAreToldWhenNew) {
    const CodePage code = CodePage::Utf8();
    const Collation collation("zh_CN", code);
    Reports reports;
    RunAftermath aftermath({}, reports, code, collation);
    const struct {
        StringList notes;
        StringList told;
    } runs[] = {
        {{"a", "b"}, {"a", "b"}}, {{"a", "b"}, {}}, {{"b", "c"}, {"c"}}, {{}, {}}, {{"b"}, {"b"}},
    };
    int i = 0;
    for (const auto& run : runs)
        EXPECT_EQ(aftermath.RunEnded({false, std::nullopt, run.notes, std::nullopt}, RunTrigger::Automatic).NewNotes,
                  run.told)
            << "run " << i++;
}

// The push goes out after a run with hits and while hits are owed; a failure streak is reported
// once; a stopped run sends nothing.
TEST(RunAftermath, PushesAndTheirFailureStreak) {
    const CodePage code = CodePage::Utf8();
    const Collation collation("zh_CN", code);
    std::vector<PushOutcome> answers;
    int sent = 0;
    AftermathSetup setup;
    setup.Template.Url = "http://push/[TITLE]";
    setup.Push = [&](const PushRequest&) {
        ++sent;
        const PushOutcome answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    };
    Reports reports;
    RunAftermath aftermath(setup, reports, code, collation);
    const PushOutcome failed{PushOutcome::Result::Failed, "push:80: refused"}, ok{};
    answers = {failed, failed, ok};
    for (int run = 0; run < 5; ++run) {
        aftermath.BeginRun(0);
        if (run != 2)
            aftermath.AddHit("hit", "http://x/1", "1");
        aftermath.Deliver(run == 4);
    }
    EXPECT_EQ(sent, 3); // no hit in run 3, a stop in run 5
    EXPECT_EQ(reports.pushFailures, std::vector<std::string>{"push:80: refused"});
    answers = {failed};
    aftermath.BeginRun(0);
    aftermath.AddHit("hit", "http://x/1", "1");
    aftermath.Deliver(false);
    EXPECT_EQ(reports.pushFailures.size(), 2u); // a new streak after the push that went out
}

// A refusal with Retry-After holds the next automatic run back until the site's time, then the
// interval comes back; with backoff the longer of the two waits.
TEST(RunAftermath, TheSitesWishToWaitHoldsTheNextAutomaticRunBack) {
    constexpr std::int64_t kRunAt = 1'800'000'000;
    // A run: its trigger, and the wish of its failure (none: it went well).
    struct Run {
        RunTrigger trigger;
        std::optional<net::RetryAfter> wish;
        bool fails = true;
    };
    const auto refused = [](std::int64_t seconds) {
        return Run{RunTrigger::Automatic, net::RetryAfter{false, seconds}};
    };
    const Run ok{RunTrigger::Automatic, std::nullopt, false};
    const Run down{RunTrigger::Automatic, std::nullopt, true};
    const struct Row {
        const char* name;
        int backoff;
        std::vector<Run> runs;
        std::vector<std::uint64_t> waits;              // after each run, for an interval of 60 s
        std::vector<std::optional<std::int64_t>> told; // the report's wait
        std::vector<bool> newWait;
    } rows[] = {
        {"seconds", 0, {refused(300), ok, ok}, {300000, 60000, 60000}, {300, {}, {}}, {true, true, false}},
        {"shorter than the interval", 0, {refused(20)}, {60000}, {20}, {true}},
        {"a date, counted from the run's start",
         0,
         {{RunTrigger::Automatic, net::RetryAfter{true, kRunAt + 200}}},
         {200000},
         {200},
         {true}},
        {"a date gone by", 0, {{RunTrigger::Automatic, net::RetryAfter{true, kRunAt - 5}}}, {60000}, {0}, {false}},
        {"backoff: the longer of the two",
         1,
         {refused(100), refused(500), down, ok},
         {120000, 500000, 480000, 60000},
         {100, 500, {}, {}},
         {true, true, true, true}},
        {"a manual run's refusal holds the next automatic run back",
         0,
         {{RunTrigger::Manual, net::RetryAfter{false, 300}}, ok},
         {300000, 60000},
         {300},
         {true, true}},
        {"held at a day", 0, {refused(1'000'000)}, {86'400'000}, {1'000'000}, {true}},
    };
    const CodePage code = CodePage::Utf8();
    const Collation collation("zh_CN", code);
    for (const Row& row : rows) {
        AftermathSetup setup;
        setup.Backoff = row.backoff;
        Reports reports;
        RunAftermath aftermath(setup, reports, code, collation);
        for (std::size_t i = 0; i < row.runs.size(); ++i) {
            const Run& run = row.runs[i];
            aftermath.BeginRun(kRunAt);
            RunOutcome outcome;
            if (run.fails)
                outcome.Failure = "HTTP/1.1 429 Too Many Requests";
            outcome.SiteWait = run.wish;
            const RunVerdict verdict = aftermath.RunEnded(outcome, run.trigger);
            EXPECT_EQ(aftermath.NextWait(60000, 0.5), row.waits.at(i)) << row.name << ", run " << i;
            EXPECT_EQ(verdict.SiteWaitSeconds, i < row.told.size() ? row.told[i] : std::nullopt)
                << row.name << ", run " << i;
            EXPECT_EQ(verdict.NewWait, row.newWait.at(i)) << row.name << ", run " << i;
        }
    }
}

// Under backoff the first failure of a streak is reported; each doubling of the wait after it is
// told again, with the failed runs so far; without backoff the waits never double.
TEST(RunAftermath, AStreakThatGoesOnIsToldAtEachDoublingOfTheWait) {
    const CodePage code = CodePage::Utf8();
    const Collation collation("zh_CN", code);
    for (const FailureReports kind : {FailureReports::OncePerStreak, FailureReports::EachUnlessBackoff}) {
        for (const int backoff : {0, 1}) {
            AftermathSetup setup;
            setup.Backoff = backoff;
            setup.Reports = kind;
            Reports reports;
            RunAftermath aftermath(setup, reports, code, collation);
            std::string told;
            for (const char run : std::string("aaaaaaAaa")) {
                RunOutcome outcome;
                if (run == 'a')
                    outcome.Failure = "HTTP/1.1 503 Service Unavailable";
                const RunVerdict verdict = aftermath.RunEnded(outcome, RunTrigger::Automatic);
                if (verdict.Streak)
                    told +=
                        std::to_string(verdict.Streak->FailedRuns) + "x" + std::to_string(verdict.Streak->Factor) + " ";
            }
            EXPECT_EQ(told, backoff ? "2x4 3x8 4x16 2x4 " : "") << "backoff " << backoff;
        }
    }
}

// Every heartbeat period, counted from the start of the watch and then from the last heartbeat, a
// push at the start of a run says that the watch goes on; a heartbeat that did not go out is sent
// at the next run; without the key or without a push address there is none.
TEST(RunAftermath, AHeartbeatSaysTheWatchGoesOn) {
    constexpr std::int64_t kStart = 1'800'000'000;
    const CodePage code = CodePage::Utf8();
    const Collation collation("zh_CN", code);
    struct Row {
        const char* name;
        int heartbeat;
        bool newOnly;
        const char* pushUrl;
        // A run each 10 minutes: 'h' with a hit, '-' without, 'f' failed, 'x' failed and its pushes fail.
        const char* runs;
        std::vector<std::string> beats; // "<minute> <text>" of each heartbeat that went out
    };
    const Row rows[] = {
        {"an hour",
         60,
         false,
         "http://push/[TEXT]",
         "h-f-h-"
         "h-----"
         "ffffff"
         "-",
         {"60 仍在监视：6次搜索，1次失败，票2张，上次失败：HTTP/1.1 503 Service Unavailable",
          "120 仍在监视：6次搜索，0次失败，票1张", "180 监视中的6次搜索全部失败：HTTP/1.1 503 Service Unavailable"}},
        {"new hits", 30, true, "http://push/[TEXT]", "hh-h", {"30 仍在监视：3次搜索，0次失败，新票2张"}},
        {"a heartbeat that fails goes at the next run",
         30,
         false,
         "http://push/[TEXT]",
         "--xx--",
         {"40 仍在监视：4次搜索，2次失败，票0张，上次失败：HTTP/1.1 503 Service Unavailable"}},
        {"without the key", 0, false, "http://push/[TEXT]", "------------", {}},
        {"without a push address", 60, false, "", "------------", {}},
    };
    for (const Row& row : rows) {
        std::int64_t now = kStart;
        bool pushesFail = false;
        std::vector<std::string> beats;
        AftermathSetup setup;
        setup.Template.Url = row.pushUrl;
        setup.HeartbeatMinutes = row.heartbeat;
        setup.NewOnly = row.newOnly;
        tw::testing::TempDir dir("tw-heartbeat-");
        setup.SeenPath = dir.Path() / "seen.dat";
        setup.Push = [&](const PushRequest& request) {
            if (pushesFail)
                return PushOutcome{PushOutcome::Result::Failed, "push: refused"};
            const std::string text = PercentDecodeForTest(request.Url.substr(12));
            if (text.rfind("有", 0) != 0) // not a push of hits
                beats.push_back(std::to_string((now - kStart) / 60) + " " + text);
            return PushOutcome{};
        };
        Reports reports;
        RunAftermath aftermath(setup, reports, code, collation);
        aftermath.LoadSeen(kStart);
        int hit = 0;
        for (const char* run = row.runs; *run; ++run, now += 600) {
            pushesFail = *run == 'x';
            aftermath.BeginRun(now);
            if (*run == 'h') {
                const std::string id = std::to_string(++hit);
                aftermath.AddHit("hit " + id, "http://x/" + id, "13" + id);
            }
            aftermath.Deliver(false);
            RunOutcome outcome;
            if (*run == 'f' || *run == 'x')
                outcome.Failure = "HTTP/1.1 503 Service Unavailable\nin the page request for 上海";
            aftermath.RunEnded(outcome, RunTrigger::Automatic);
        }
        EXPECT_EQ(beats, row.beats) << row.name;
    }
}

} // namespace
} // namespace tw
