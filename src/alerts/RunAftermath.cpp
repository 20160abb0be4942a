#include "alerts/RunAftermath.hpp"

#include <algorithm>

namespace tw {

RunAftermath::RunAftermath(AftermathSetup setup, AftermathReports& reports, const CodePage& codePage,
                           const Collation& collation)
    : codePage_(codePage), collation_(collation), reports_(reports), newOnly_(setup.NewOnly),
      seenPath_(std::move(setup.SeenPath)), push_(std::move(setup.Push)), pushTemplate_(std::move(setup.Template)),
      failureReports_(setup.Reports), spreads_(setup.Jitter != 0 || setup.Backoff != 0),
      schedule_(setup.Jitter, setup.Backoff) {}

void RunAftermath::LoadSeen(std::int64_t now) {
    if (newOnly_)
        seen_.emplace(LoadSeenFile(seenPath_, collation_, now));
}

void RunAftermath::BeginRun(std::int64_t now) {
    announcement_.reset();
    announcement_.emplace(seen_ ? &*seen_ : nullptr, codePage_, now, Pushes());
}

bool RunAftermath::AddHit(std::string_view text, std::string_view url, std::string_view phone) {
    return announcement_ && announcement_->AddHit(text, url, phone);
}

std::optional<std::string> RunAftermath::BalloonHint(std::string_view runHint) const {
    // Only the new hits are announced, and nothing when there are none.
    if (announcement_ && announcement_->NewOnly()) {
        std::string hint = announcement_->Hint();
        return hint.empty() ? std::nullopt : std::optional<std::string>(std::move(hint));
    }
    return std::string(runHint);
}

void RunAftermath::Deliver(bool stopped) {
    // The push goes out after a run that announces something, and after every run while hits of
    // earlier runs are owed to it.
    if (!stopped && announcement_ && Pushes() && announcement_->PushDue())
        SendPush();
    Save();
}

void RunAftermath::SendPush() {
    const PushOutcome outcome = push_(BuildPush(pushTemplate_, announcement_->Message()));
    if (outcome.Outcome == PushOutcome::Result::Stopped)
        return;
    const bool failed = outcome.Outcome == PushOutcome::Result::Failed;
    if (!failed)
        announcement_->Pushed();
    if (failed && !pushFailing_)
        reports_.PushFailed(outcome.Failure);
    pushFailing_ = failed;
}

void RunAftermath::Save() {
    // Saved whenever the store changed (hits added, owed, settled or forgotten), and again after a
    // save that failed.
    if (!seen_ || (seen_->Revision() == savedRevision_ && !saveFailing_))
        return;
    try {
        SaveSeenFile(seenPath_, *seen_);
        savedRevision_ = seen_->Revision();
        saveFailing_ = false;
    } catch (...) {
        if (!saveFailing_)
            reports_.SaveFailed();
        saveFailing_ = true;
    }
}

RunVerdict RunAftermath::RunEnded(const RunOutcome& outcome, RunTrigger trigger) {
    RunVerdict verdict;
    // A note is told when it is new: a page that reads nothing run after run is told of once.
    for (const std::string& note : outcome.Notes)
        if (std::find(lastNotes_.begin(), lastNotes_.end(), note) == lastNotes_.end())
            verdict.NewNotes.push_back(note);
    lastNotes_ = outcome.Notes;
    verdict.FailedRuns = failedRuns_;
    if (outcome.Stopped)
        return verdict; // no failure the user must hear of, and nothing learnt about the site
    const bool failed = outcome.Failure.has_value();
    failedRuns_ = failed ? failedRuns_ + 1 : 0;
    verdict.FailedRuns = failedRuns_;
    if (trigger == RunTrigger::Manual) {
        verdict.ReportFailure = failed;
        if (!failed && schedule_.Factor() != 1) {
            schedule_.RunEnded(false); // the site answers again: back to the plain interval
            verdict.NewWait = true;
        }
        return verdict;
    }
    const bool firstOfStreak = !schedule_.Failing();
    const bool eachUnlessBackoff = schedule_.RunEnded(failed);
    verdict.ReportFailure =
        failed && (failureReports_ == FailureReports::OncePerStreak ? firstOfStreak : eachUnlessBackoff);
    verdict.NewWait = spreads_;
    return verdict;
}

} // namespace tw
