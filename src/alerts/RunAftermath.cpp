#include "alerts/RunAftermath.hpp"

#include <algorithm>

namespace tw {
namespace {
constexpr std::uint64_t kMaxWaitMs = 4294967295ULL; // the longest wait a timer is given
// A heartbeat at most once a year, so the sums in seconds stay small.
constexpr int kMaxHeartbeatMinutes = 366 * 24 * 60;
} // namespace
} // namespace tw

namespace tw {

RunAftermath::RunAftermath(AftermathSetup setup, AftermathReports& reports, const CodePage& codePage,
                           const Collation& collation)
    : codePage_(codePage), collation_(collation), reports_(reports), newOnly_(setup.NewOnly),
      seenPath_(std::move(setup.SeenPath)), push_(std::move(setup.Push)), pushTemplate_(std::move(setup.Template)),
      failureReports_(setup.Reports), spreads_(setup.Jitter != 0 || setup.Backoff != 0),
      schedule_(setup.Jitter, setup.Backoff),
      heartbeatSeconds_(setup.HeartbeatMinutes > 0 ? std::min(setup.HeartbeatMinutes, kMaxHeartbeatMinutes) * 60 : 0) {
    beat_.NewOnly = newOnly_;
}

std::string HeartbeatText(const HeartbeatFacts& facts) {
    const auto number = [](long long n) { return Utf8ToUtf16(std::to_string(n)); };
    std::u16string text;
    if (facts.Runs > 0 && facts.FailedRuns == facts.Runs) {
        text = u"监视中的" + number(facts.Runs) + u"次搜索全部失败";
        if (!facts.LastFailure.empty())
            text += u"：" + Utf8ToUtf16(facts.LastFailure);
        return Utf16ToUtf8(text);
    }
    text = u"仍在监视：" + number(facts.Runs) + u"次搜索，" + number(facts.FailedRuns) + u"次失败，" +
           (facts.NewOnly ? u"新票" : u"票") + number(facts.Announced) + u"张";
    if (!facts.LastFailure.empty())
        text += u"，上次失败：" + Utf8ToUtf16(facts.LastFailure);
    return Utf16ToUtf8(text);
}

void RunAftermath::LoadSeen(std::int64_t now) {
    lastBeat_ = now;
    if (newOnly_)
        seen_.emplace(LoadSeenFile(seenPath_, collation_, now));
}

void RunAftermath::BeginRun(std::int64_t now) {
    if (!lastBeat_)
        lastBeat_ = now;
    if (heartbeatSeconds_ > 0 && Pushes() && now - *lastBeat_ >= heartbeatSeconds_)
        SendHeartbeat(now);
    runStart_ = now;
    announcement_.reset();
    announcement_.emplace(seen_ ? &*seen_ : nullptr, codePage_, now, Pushes());
}

bool RunAftermath::AddHit(std::string_view text, std::string_view url, std::string_view phone, std::string_view title) {
    return announcement_ && announcement_->AddHit(text, url, phone, title);
}

std::uint64_t RunAftermath::NextWait(std::uint64_t intervalMs, double random) const {
    const std::uint64_t wait = schedule_.NextWait(intervalMs, random);
    return std::max(wait, std::min(static_cast<std::uint64_t>(siteWaitSeconds_) * 1000, kMaxWaitMs));
}

bool RunAftermath::AnnouncedBefore(std::string_view url, std::string_view phone) const {
    return announcement_ && announcement_->NewOnly() && seen_ && seen_->Contains(HitKey(url, phone));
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

bool RunAftermath::SentOne(const PushMessage& message) {
    const PushOutcome outcome = push_(BuildPush(pushTemplate_, message));
    if (outcome.Outcome == PushOutcome::Result::Stopped)
        return false; // neither sent nor failed: the streak stays as it was
    const bool failed = outcome.Outcome == PushOutcome::Result::Failed;
    if (failed && !pushFailing_)
        reports_.PushFailed(outcome.Failure);
    pushFailing_ = failed;
    return !failed;
}

void RunAftermath::SendPush() {
    // The pushes one after the other; the first that does not go out ends them, and the hits of
    // the rest stay owed.
    for (const PushMessage& message : announcement_->Messages()) {
        if (!SentOne(message))
            return;
        announcement_->Pushed(message.Count);
        beat_.Announced += message.Count;
    }
}

void RunAftermath::SendHeartbeat(std::int64_t now) {
    PushMessage message;
    message.Title = Utf16ToUtf8(kHitsTitle);
    message.Count = beat_.Announced;
    message.Text = HeartbeatText(beat_);
    if (!SentOne(message))
        return; // tried again at the next run
    lastBeat_ = now;
    const bool newOnly = beat_.NewOnly;
    beat_ = {};
    beat_.NewOnly = newOnly;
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
    ++beat_.Runs;
    if (failed) {
        ++beat_.FailedRuns;
        const std::string& failure = *outcome.Failure;
        beat_.LastFailure = failure.substr(0, failure.find_first_of("\r\n"));
    }
    // The site's wish to wait holds the next automatic run back once, whoever started this one.
    const bool hadSiteWait = siteWaitSeconds_ > 0;
    siteWaitSeconds_ = 0;
    if (failed && outcome.SiteWait) {
        const std::int64_t asked = outcome.SiteWait->SecondsFrom(runStart_);
        verdict.SiteWaitSeconds = asked;
        siteWaitSeconds_ = std::min(asked, kMaxSiteWaitSeconds);
    }
    const bool waitChanged = hadSiteWait || siteWaitSeconds_ > 0;
    failedInARow_ = failed ? failedInARow_ + 1 : 0;
    verdict.FailedRuns = failedInARow_;
    if (trigger == RunTrigger::Manual) {
        verdict.ReportFailure = failed;
        verdict.NewWait = waitChanged;
        if (!failed && schedule_.Factor() != 1) {
            schedule_.RunEnded(false); // the site answers again: back to the plain interval
            verdict.NewWait = true;
        }
        return verdict;
    }
    const bool firstOfStreak = !schedule_.Failing();
    const int factorBefore = schedule_.Factor();
    const bool eachUnlessBackoff = schedule_.RunEnded(failed);
    failedRuns_ = failed ? failedRuns_ + 1 : 0;
    verdict.ReportFailure =
        failed && (failureReports_ == FailureReports::OncePerStreak ? firstOfStreak : eachUnlessBackoff);
    // Under backoff the first failure is reported; each doubling after it is told again.
    if (failed && !firstOfStreak && schedule_.Factor() > factorBefore)
        verdict.Streak = FailureStreak{failedRuns_, schedule_.Factor()};
    verdict.NewWait = spreads_ || waitChanged;
    return verdict;
}

} // namespace tw
