#include "text/PageCharset.hpp"

#include "text/Error.hpp"

#include <algorithm>

namespace tw {
namespace {

constexpr std::size_t kMetaScanBytes = 4096;

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string LowerCopy(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), Lower);
    return out;
}

bool IsUtf8Name(std::string_view name) {
    std::string squeezed;
    for (char c : name)
        if (c != '-' && c != '_')
            squeezed += Lower(c);
    return squeezed == "utf8";
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// The value after the first "charset" that is followed by "=" in 'text' (lower-cased): blanks
// and one quote around it are dropped; it ends at a quote, blank, ";" or ">".
std::string CharsetValue(std::string_view text) {
    const std::string lower = LowerCopy(text);
    for (std::size_t at = lower.find("charset"); at != std::string::npos; at = lower.find("charset", at + 1)) {
        std::size_t i = at + 7;
        while (i < lower.size() && IsBlank(lower[i]))
            ++i;
        if (i >= lower.size() || lower[i] != '=')
            continue;
        ++i;
        while (i < lower.size() && IsBlank(lower[i]))
            ++i;
        if (i < lower.size() && (lower[i] == '"' || lower[i] == '\''))
            ++i;
        std::size_t end = i;
        while (end < lower.size() && !IsBlank(lower[end]) && lower[end] != '"' && lower[end] != '\'' &&
               lower[end] != ';' && lower[end] != '>')
            ++end;
        if (end > i)
            return lower.substr(i, end - i);
    }
    return {};
}

} // namespace

std::string DeclaredCharset(std::string_view contentType, std::string_view body) {
    if (std::string fromHeader = CharsetValue(contentType); !fromHeader.empty())
        return fromHeader;
    const std::string head = LowerCopy(body.substr(0, kMetaScanBytes));
    for (std::size_t at = head.find("<meta"); at != std::string::npos; at = head.find("<meta", at + 5)) {
        const std::size_t end = std::min(head.find('>', at), head.size());
        if (std::string value = CharsetValue(std::string_view(head).substr(at, end - at)); !value.empty())
            return value;
    }
    return {};
}

PageDecoder::PageDecoder(const std::string& charset, const CodePage& codePage) : codePage_(codePage) {
    if (LowerCopy(charset) == "auto") {
        auto_ = true;
    } else if (!IsUtf8Name(charset)) {
        try {
            named_ = CodePage::Named(charset);
        } catch (const Error&) {
            throw Error("Unknown page character set: '" + charset + "'");
        }
    }
}

std::string PageDecoder::Decode(std::string body, std::string_view contentType) const {
    std::optional<CodePage> set = named_;
    if (auto_) {
        std::string declared = DeclaredCharset(contentType, body);
        if (declared == "gb2312" || declared == "gbk")
            declared = "GB18030";
        if (!declared.empty() && !IsUtf8Name(declared)) {
            try {
                set = CodePage::Named(declared);
            } catch (const Error&) {
                // Read as UTF-8, as a page that declares nothing.
            }
        }
    }
    if (!set)
        return DecodeUtf8Body(std::move(body), codePage_);
    return codePage_.FromUtf16(set->ToUtf16(body));
}

} // namespace tw
