#pragma once
// What one run announces. Without the new-only switch every hit is announced, as the balloon
// always did ("有N张票"). With it, a hit is announced only when its key (HitKey) is not in the
// announced-hits store; the key is recorded as the hit is written, so the store holds what the run
// showed even when a later page fails. The balloon then says "有N张新票", and nothing at all when
// N is 0. The push message carries the same hint and the announced hits' lines.
//
// With the switch, a hit whose telephone and title are those of a hit announced before is a repost,
// not new, whatever its address; the same telephone with another title is new.
//
// The push: every hit's lines, in pushes of at most kMaxPushTextBytes of text each, at most
// kMaxPushesPerRun per run. Each carries the run's hint as its headline and counts the hits it
// carries; when hits are left over, the last says "另有N张". With the switch and a push, a hit
// counts as announced only once a push carrying its lines has gone out: the store keeps it as
// owed until then, and the pushes carry the owed hits oldest first, those of earlier runs whose
// push failed, was cut short or had no room included. Each run first forgets the keys past the
// store's age limit. Tested by AnnouncementTest.cpp.
#include "alerts/Push.hpp"
#include "alerts/SeenStore.hpp"
#include "text/CodePage.hpp"
#include "text/Text.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// The mark before the first line of a new hit in the result list, in UTF-16.
inline constexpr std::u16string_view kNewHitMark = u"【新】";

// The title of every announcement of hits: the balloon's and the push's.
inline constexpr std::u16string_view kHitsTitle = u"票";

// The hint of an announcement of 'count' hits: "有N张票", or "有N张新票" when only new hits are
// announced ('newOnly'); empty for 0. The one place the hint is made: the run's balloon, the
// new-only balloon, the watcher's line and the push all take it from here.
std::u16string HitsHint(long long count, bool newOnly);

// The most pushes one run sends.
inline constexpr std::size_t kMaxPushesPerRun = 10;

class RunAnnouncement {
public:
    // 'seen' is the store of announced hits when only new hits are announced, null otherwise; it
    // and 'codePage' must outlive the announcement. 'now' is the run's time in unix seconds.
    // 'pushes': a push goes out after the run, so the new hits are owed to it until Pushed().
    RunAnnouncement(SeenStore* seen, const CodePage& codePage, std::int64_t now, bool pushes = false);

    // A hit as the run writes it: its text (lines joined by CR LF, in the code page) and its
    // web-address, telephone and title columns. Returns true when the hit is announced as new (the
    // switch is on, its key was not announced before and it is no repost).
    bool AddHit(std::string_view text, std::string_view url, std::string_view phone, std::string_view title = {});

    bool NewOnly() const { return seen_ != nullptr; }
    // The number of hits announced.
    long long Count() const { return static_cast<long long>(hits_.size()); }
    // The announced hits' texts, in the order the run wrote them.
    const StringList& Hits() const { return hits_; }
    // "有N张票", or "有N张新票" with the switch, in the code page; empty when nothing is announced.
    std::string Hint() const;
    // Whether a push is to go out: the run announces something, or hits of earlier runs are owed.
    bool PushDue() const;
    // The pushes, in UTF-8, in the order they go out: title 票, the hits each carries, and the
    // hint of all the hits to push followed by its hits' lines; with the switch and a push, the
    // owed hits'. Empty when no push is due.
    std::vector<PushMessage> Messages() const;
    // A push went out carrying the next 'count' hits (of Messages): with the switch they are
    // announced.
    void Pushed(long long count);

private:
    SeenStore* seen_;
    const CodePage& codePage_;
    std::int64_t now_;
    bool pushes_;
    StringList hits_;
};

} // namespace tw
