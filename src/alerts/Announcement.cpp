/*
 * Collects the hits of one run, drops those the store already knows, and builds the hint and the
 * push texts from the rest. AddHit fills the list and the store, Messages only reads them, and
 * Pushed then settles what went out. Without a store every hit is kept, and Pushed does nothing.
 */
#include "alerts/Announcement.hpp"

namespace tw {

std::u16string HitsHint(long long count, bool newOnly) {
    if (count == 0)
        return {};
    std::u16string hint = u"有";
    hint += Utf8ToUtf16(std::to_string(count));
    hint += newOnly ? u"张新票" : u"张票";
    return hint;
}

RunAnnouncement::RunAnnouncement(SeenStore* seen, const CodePage& codePage, std::int64_t now, bool pushes)
    : seen_(seen), codePage_(codePage), now_(now), pushes_(pushes) {
    if (seen_)
        seen_->ForgetOld(now_);
}

bool RunAnnouncement::AddHit(std::string_view text, std::string_view url, std::string_view phone,
                             std::string_view title) {
    if (seen_) {
        const std::string_view key = HitKey(url, phone);
        // A repost's address is recorded as announced: the listing was.
        if (!phone.empty() && seen_->ContainsListing(phone, title)) {
            seen_->AddListing(phone, title, now_); // renewed
            // Add, not AddOwed, so a repost under a new address is never owed to a push.
            if (!seen_->Contains(key))
                seen_->Add(key, now_);
            return false;
        }
        // Either call returning false ends here, so the hit is neither listed nor counted. With
        // pushes on, the text is stored too, since a later run may have to send it.
        if (!(pushes_ ? seen_->AddOwed(key, text, now_) : seen_->Add(key, now_)))
            return false;
        if (!phone.empty())
            seen_->AddListing(phone, title, now_);
    }
    hits_.emplace_back(text);
    return seen_ != nullptr;
}

std::string RunAnnouncement::Hint() const {
    return codePage_.FromUtf16(HitsHint(Count(), NewOnly()));
}

bool RunAnnouncement::PushDue() const {
    return Count() > 0 || (seen_ && pushes_ && seen_->OwedCount() > 0);
}

std::vector<PushMessage> RunAnnouncement::Messages() const {
    const bool owed = seen_ && pushes_;
    const StringList hits = owed ? seen_->OwedHits() : hits_;
    const auto total = static_cast<long long>(hits.size());
    // Counts all the hits to push, so with owed hits of earlier runs it can exceed Count().
    const std::string headline = Utf16ToUtf8(HitsHint(total, NewOnly()));
    // Room kept in the last push for the hits it leaves over: "另有N张" with N at most 'total'.
    const std::size_t leftOverRoom = 1 + Utf16ToUtf8(u"另有张").size() + std::to_string(total).size();
    std::vector<PushMessage> messages;
    std::size_t next = 0;
    while (next < hits.size() && messages.size() < kMaxPushesPerRun) {
        // Only the tenth push gives up room: with 250 hits, 1 line break, 9 bytes of text and 3
        // digits make 13 bytes.
        const std::size_t room = kMaxPushTextBytes - (messages.size() + 1 == kMaxPushesPerRun ? leftOverRoom : 0);
        PushMessage message;
        message.Title = Utf16ToUtf8(kHitsTitle);
        message.Text = headline;
        for (; next < hits.size(); ++next) {
            std::string lines;
            for (const std::string& line : TextToLines(hits[next])) {
                lines += '\n';
                lines += Utf16ToUtf8(codePage_.ToUtf16(line));
            }
            if (message.Text.size() + lines.size() > room) {
                // Breaking only after at least one hit means every push advances 'next', so the
                // outer loop ends.
                if (message.Count > 0)
                    break;
                // A hit longer than a push goes alone, cut between characters.
                lines = std::string(CutUtf8(lines, room - std::min(room, message.Text.size())));
            }
            message.Text += lines;
            ++message.Count;
        }
        messages.push_back(std::move(message));
    }
    // Hits remain only when the push limit stopped the loop, so back() exists.
    if (next < hits.size()) {
        messages.back().Text += '\n';
        messages.back().Text += Utf16ToUtf8(u"另有" + Utf8ToUtf16(std::to_string(hits.size() - next)) + u"张");
    }
    return messages;
}

void RunAnnouncement::Pushed(long long count) {
    // A negative count would become a huge size_t in the cast.
    if (seen_ && pushes_ && count > 0)
        seen_->SettleOwed(static_cast<std::size_t>(count), now_);
}

} // namespace tw
