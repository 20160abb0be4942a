/*
 * Keeps the joined text and a count of entries side by side; the count, not the text, tells an
 * empty batch from one holding a single empty entry.
 */
#include "winui/ResultBatch.hpp"

namespace tw::winui {

std::wstring WithCrLf(std::u16string_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A CR LF already there is kept: "a\r\nb\n" becomes "a\r\nb\r\n".
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r'))
            out += L'\r';
        out += static_cast<wchar_t>(text[i]);
    }
    return out;
}

bool ResultBatch::Add(std::u16string_view entry) {
    if (entries_++ > 0)
        text_ += L"\r\n";
    text_ += WithCrLf(entry);
    return entries_ == 1;
}

std::wstring ResultBatch::Take(std::size_t boxLength) {
    if (entries_ == 0)
        return {};
    std::wstring text = (boxLength > 0 ? L"\r\n" : L"") + text_;
    Clear();
    return text;
}

void ResultBatch::Clear() {
    text_.clear();
    entries_ = 0;
}

} // namespace tw::winui
