#include "alerts/Announcement.hpp"

namespace tw {

RunAnnouncement::RunAnnouncement(SeenStore* seen, const CodePage& codePage, std::int64_t now)
    : seen_(seen), codePage_(codePage), now_(now) {}

bool RunAnnouncement::AddHit(std::string_view text, std::string_view url, std::string_view phone) {
    if (seen_ && !seen_->Add(HitKey(url, phone), now_))
        return false;
    hits_.emplace_back(text);
    return seen_ != nullptr;
}

std::u16string RunAnnouncement::Hint16() const {
    if (hits_.empty())
        return {};
    std::u16string hint = u"有";
    hint += Utf8ToUtf16(std::to_string(hits_.size()));
    hint += seen_ ? u"张新票" : u"张票";
    return hint;
}

std::string RunAnnouncement::Hint() const {
    return codePage_.FromUtf16(Hint16());
}

PushMessage RunAnnouncement::Message() const {
    PushMessage message;
    message.Title = Utf16ToUtf8(u"票");
    message.Count = Count();
    message.Text = Utf16ToUtf8(Hint16());
    for (const std::string& hit : hits_) {
        for (const std::string& line : TextToLines(hit)) {
            message.Text += '\n';
            message.Text += Utf16ToUtf8(codePage_.ToUtf16(line));
        }
    }
    return message;
}

} // namespace tw
