/*
 * Fills a push template with one message's values and yields the finished request. BuildPush cuts
 * the text once, then runs Fill over the address and, when there is one, the body, each with the
 * encoder its destination needs. The encoders see only the inserted values; the template's own
 * characters are copied unchanged.
 */
#include "alerts/Push.hpp"

namespace tw {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool IsContinuationByte(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// 'word' must be in lower case: setting bit 0x20 turns 'J' (0x4A) into 'j' (0x6A) and leaves '-'
// and digits as they are.
bool ContainsIgnoringCase(std::string_view text, std::string_view word) {
    for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < word.size() && (text[i + k] | 0x20) == word[k])
            ++k;
        if (k == word.size())
            return true;
    }
    return false;
}

// 'text' with every placeholder replaced by its value passed through 'encode'.
template <typename Encode>
std::string Fill(std::string_view text, const PushMessage& message, std::string_view cutText, Encode encode) {
    const std::string count = std::to_string(message.Count);
    std::array<std::string_view, kPushPlaceholders.size()> values;
    values[static_cast<std::size_t>(PushPlaceholder::Title)] = message.Title;
    values[static_cast<std::size_t>(PushPlaceholder::Count)] = count;
    values[static_cast<std::size_t>(PushPlaceholder::Text)] = cutText;
    std::string out;
    // One pass from left to right: an inserted value is not scanned again, so a title that
    // contains "[TEXT]" stays as written.
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        for (std::size_t p = 0; p < kPushPlaceholders.size(); ++p) {
            const std::string_view name = kPushPlaceholders[p];
            if (text.substr(i, name.size()) == name) {
                out += encode(values[p]);
                i += name.size();
                replaced = true;
                break;
            }
        }
        if (!replaced)
            out += text[i++];
    }
    return out;
}

} // namespace

std::string_view CutUtf8(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes)
        return text;
    // text[end] is the first byte dropped; while it continues a character, the cut moves back. Two
    // 3-byte characters cut at 4 bytes: byte 4 is a continuation, byte 3 a lead, so 3 bytes
    // remain.
    std::size_t end = maxBytes;
    while (end > 0 && IsContinuationByte(static_cast<unsigned char>(text[end])))
        --end;
    return text.substr(0, end);
}

std::string JsonEscape(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

PushRequest BuildPush(const PushTemplate& pushTemplate, const PushMessage& message) {
    // Cut before encoding, so no escape is split; the encoded text may be longer than the limit.
    const std::string_view text = CutUtf8(message.Text, kMaxPushTextBytes);
    const auto asItStands = [](std::string_view v) { return std::string(v); };
    PushRequest request;
    request.Url = Fill(pushTemplate.Url, message, text, PercentEncode);
    if (pushTemplate.Body.empty())
        return request;
    request.Post = true;
    request.Type = pushTemplate.Type.empty() ? std::string(kDefaultPushType) : pushTemplate.Type;
    if (ContainsIgnoringCase(request.Type, "json"))
        request.Body = Fill(pushTemplate.Body, message, text, JsonEscape);
    else if (ContainsIgnoringCase(request.Type, "x-www-form-urlencoded"))
        request.Body = Fill(pushTemplate.Body, message, text, PercentEncode);
    else
        request.Body = Fill(pushTemplate.Body, message, text, asItStands);
    return request;
}

} // namespace tw
