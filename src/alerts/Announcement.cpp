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

bool RunAnnouncement::AddHit(std::string_view text, std::string_view url, std::string_view phone) {
    if (seen_) {
        const std::string_view key = HitKey(url, phone);
        if (!(pushes_ ? seen_->AddOwed(key, text, now_) : seen_->Add(key, now_)))
            return false;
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

PushMessage RunAnnouncement::Message() const {
    const bool owed = seen_ && pushes_;
    PushMessage message;
    message.Title = Utf16ToUtf8(kHitsTitle);
    message.Count = owed ? static_cast<long long>(seen_->OwedCount()) : Count();
    message.Text = Utf16ToUtf8(HitsHint(message.Count, NewOnly()));
    for (const std::string& hit : owed ? seen_->OwedHits() : hits_) {
        for (const std::string& line : TextToLines(hit)) {
            message.Text += '\n';
            message.Text += Utf16ToUtf8(codePage_.ToUtf16(line));
        }
    }
    return message;
}

void RunAnnouncement::Pushed() {
    if (seen_)
        seen_->SettleOwed(now_);
}

} // namespace tw
