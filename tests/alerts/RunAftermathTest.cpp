#include "alerts/RunAftermath.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tw {
namespace {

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
        EXPECT_EQ(aftermath.RunEnded({false, std::nullopt, run.notes, std::nullopt}, RunTrigger::Automatic).NewNotes, run.told)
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

} // namespace
} // namespace tw
