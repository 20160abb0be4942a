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

// The charset of the first <meta> tag within the first kMetaScanBytes bytes that names one.
std::string MetaCharset(std::string_view body) {
    const std::string head = LowerCopy(body.substr(0, kMetaScanBytes));
    for (std::size_t at = head.find("<meta"); at != std::string::npos; at = head.find("<meta", at + 5)) {
        const std::size_t end = std::min(head.find('>', at), head.size());
        if (std::string value = CharsetValue(std::string_view(head).substr(at, end - at)); !value.empty())
            return value;
    }
    return {};
}

// True for the names of UTF-16 and UTF-32 in any of their forms ("utf-16le", "UTF32" ...).
bool IsWideUnicodeName(std::string_view name) {
    std::string squeezed;
    for (char c : name)
        if (c != '-' && c != '_')
            squeezed += Lower(c);
    return squeezed.starts_with("utf16") || squeezed.starts_with("utf32") || squeezed == "ucs2" || squeezed == "ucs4" ||
           squeezed == "unicode";
}

enum class Mark { None, Utf8, Utf16Le, Utf16Be };

// The byte-order mark at the start of 'body'.
Mark ByteOrderMark(std::string_view body) {
    if (body.starts_with("\xEF\xBB\xBF"))
        return Mark::Utf8;
    if (body.starts_with("\xFF\xFE"))
        return Mark::Utf16Le;
    if (body.starts_with("\xFE\xFF"))
        return Mark::Utf16Be;
    return Mark::None;
}

// UTF-16 bytes in the given order as UTF-16 text; an odd last byte becomes U+FFFD (the code page
// replaces lone surrogates as it converts).
std::u16string Utf16Units(std::string_view bytes, bool bigEndian) {
    std::u16string out;
    out.reserve(bytes.size() / 2 + 1);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        out += static_cast<char16_t>(bigEndian ? first << 8 | second : second << 8 | first);
    }
    if (bytes.size() % 2 != 0)
        out += u'\uFFFD';
    return out;
}

} // namespace

std::string DeclaredCharset(std::string_view contentType, std::string_view body) {
    if (std::string fromHeader = CharsetValue(contentType); !fromHeader.empty())
        return fromHeader;
    return MetaCharset(body);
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
        // As a browser decides: a byte-order mark first, then the header, then the page's <meta>.
        switch (const Mark mark = ByteOrderMark(body)) {
        case Mark::Utf8:
            return DecodeUtf8Body(body.substr(3), codePage_);
        case Mark::Utf16Le:
        case Mark::Utf16Be:
            return codePage_.FromUtf16(Utf16Units(std::string_view(body).substr(2), mark == Mark::Utf16Be));
        case Mark::None:
            break;
        }
        std::string declared = CharsetValue(contentType);
        if (declared.empty()) {
            declared = MetaCharset(body);
            // A page whose bytes could be read to find its <meta> is no UTF-16 or UTF-32 page.
            if (IsWideUnicodeName(declared))
                declared.clear();
        }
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
