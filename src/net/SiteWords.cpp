#include "net/SiteWords.hpp"
#include "text/CodePage.hpp"
#include "text/Text.hpp"

#include "text/PageCharset.hpp"

#include <array>
#include <optional>

namespace tw::net {
namespace {

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == u'\v' || c == 0xA0 || c == 0x3000;
}

char16_t Lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool StartsWithAt(std::u16string_view text, std::size_t at, std::u16string_view word) {
    if (at + word.size() > text.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (Lower(text[at + i]) != word[i])
            return false;
    return true;
}

// A character a reference names, U+FFFD for a number that names none.
void AppendCodePoint(std::u16string& out, char32_t c) {
    AppendUtf16(out, c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) ? char32_t{0xFFFD} : c);
}

// True when 'at' holds a letter or digit of a tag name.
bool IsNameCharAt(std::u16string_view text, std::size_t at) {
    if (at >= text.size())
        return false;
    const char16_t c = Lower(text[at]);
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-';
}

// The character reference at 'at' (a '&') appended to 'out'; returns the index after it, or 'at'
// when it is none of the references decoded here.
std::size_t Reference(std::u16string_view text, std::size_t at, std::u16string& out) {
    static constexpr std::array<std::pair<std::u16string_view, char16_t>, 6> kNamed{
        {{u"amp;", u'&'}, {u"lt;", u'<'}, {u"gt;", u'>'}, {u"quot;", u'"'}, {u"apos;", u'\''}, {u"nbsp;", u' '}}};
    for (const auto& [name, c] : kNamed)
        if (StartsWithAt(text, at + 1, name)) {
            out += c;
            return at + 1 + name.size();
        }
    if (at + 2 >= text.size() || text[at + 1] != u'#')
        return at;
    const bool hex = Lower(text[at + 2]) == u'x';
    std::size_t i = at + (hex ? 3 : 2);
    char32_t value = 0;
    std::size_t digits = 0;
    for (; i < text.size() && digits < 8; ++i, ++digits) {
        const char16_t c = Lower(text[i]);
        const int d = c >= u'0' && c <= u'9' ? c - u'0' : (hex && c >= u'a' && c <= u'f' ? c - u'a' + 10 : -1);
        if (d < 0)
            break;
        value = value * (hex ? 16 : 10) + static_cast<char32_t>(d);
    }
    if (digits == 0)
        return at;
    AppendCodePoint(out, value);
    return i < text.size() && text[i] == u';' ? i + 1 : i;
}

// The text of an HTML document: what lies outside tags, comments, scripts, styles and the title;
// the title's text when nothing else is left.
std::u16string HtmlText(std::u16string_view html) {
    static constexpr std::array<std::u16string_view, 5> kSkipped{u"script", u"style", u"title", u"noscript",
                                                                 u"template"};
    std::u16string text, title;
    std::size_t i = 0;
    while (i < html.size()) {
        const char16_t c = html[i];
        if (c == u'&') {
            const std::size_t after = Reference(html, i, text);
            if (after != i) {
                i = after;
                continue;
            }
        }
        if (c != u'<') {
            text += c;
            ++i;
            continue;
        }
        if (StartsWithAt(html, i, u"<!--")) {
            const std::size_t end = html.find(u"-->", i + 4);
            i = end == std::u16string_view::npos ? html.size() : end + 3;
            continue;
        }
        const std::size_t close = html.find(u'>', i);
        if (close == std::u16string_view::npos)
            break;
        text += u' '; // a tag parts words, as most tags part lines
        const std::u16string_view* skipped = nullptr;
        for (const auto& name : kSkipped)
            if (StartsWithAt(html, i + 1, name) && !IsNameCharAt(html, i + 1 + name.size()))
                skipped = &name;
        i = close + 1;
        if (!skipped)
            continue;
        // Up to the closing tag of the same name.
        std::size_t end = i;
        while (end < html.size() && !(html[end] == u'<' && end + 1 < html.size() && html[end + 1] == u'/' &&
                                      StartsWithAt(html, end + 2, *skipped)))
            ++end;
        if (*skipped == u"title")
            title.assign(html.substr(i, end - i));
        const std::size_t endClose = html.find(u'>', end);
        i = endClose == std::u16string_view::npos ? html.size() : endClose + 1;
    }
    for (char16_t c : text)
        if (!IsBlank(c))
            return text;
    std::u16string decodedTitle;
    for (std::size_t t = 0; t < title.size();) {
        if (title[t] == u'&') {
            const std::size_t after = Reference(title, t, decodedTitle);
            if (after != t) {
                t = after;
                continue;
            }
        }
        decodedTitle += title[t++];
    }
    return decodedTitle;
}

// A small reader of one JSON object's members: enough to find a text field, never deeper than it
// looks (nested values are skipped by counting brackets, without recursion).
class JsonScan {
public:
    explicit JsonScan(std::u16string_view text) : text_(text) {}

    // The text of the first member named msg, message or error of the object at the read place
    // (an "error" object: its own msg or message), or nothing.
    std::optional<std::u16string> Words(bool inner = false) {
        if (!Take(u'{'))
            return std::nullopt;
        for (;;) {
            std::optional<std::u16string> name = String();
            if (!name || !Take(u':'))
                return std::nullopt;
            const bool wanted = *name == u"msg" || *name == u"message" || (!inner && *name == u"error");
            Blanks();
            if (wanted && at_ < text_.size() && text_[at_] == u'"')
                return String();
            if (wanted && !inner && *name == u"error" && at_ < text_.size() && text_[at_] == u'{') {
                const std::size_t start = at_;
                if (auto words = Words(true))
                    return words;
                at_ = start;
            }
            if (!SkipValue())
                return std::nullopt;
            if (!Take(u','))
                return std::nullopt;
        }
    }

private:
    void Blanks() {
        while (at_ < text_.size() && IsBlank(text_[at_]))
            ++at_;
    }
    bool Take(char16_t c) {
        Blanks();
        if (at_ >= text_.size() || text_[at_] != c)
            return false;
        ++at_;
        return true;
    }
    std::optional<std::u16string> String() {
        if (!Take(u'"'))
            return std::nullopt;
        std::u16string out;
        while (at_ < text_.size()) {
            const char16_t c = text_[at_++];
            if (c == u'"')
                return out;
            if (c != u'\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size())
                break;
            const char16_t e = text_[at_++];
            switch (e) {
            case u'n':
            case u'r':
            case u't':
            case u'b':
            case u'f':
                out += u' ';
                break;
            case u'u': {
                if (at_ + 4 > text_.size())
                    return std::nullopt;
                char16_t value = 0;
                for (int k = 0; k < 4; ++k) {
                    const char16_t h = Lower(text_[at_++]);
                    const int d = h >= u'0' && h <= u'9' ? h - u'0' : (h >= u'a' && h <= u'f' ? h - u'a' + 10 : -1);
                    if (d < 0)
                        return std::nullopt;
                    value = static_cast<char16_t>(value * 16 + d);
                }
                out += value;
                break;
            }
            default:
                out += e;
            }
        }
        return std::nullopt;
    }
    // Skips one value: a string, or anything up to the ',' or '}' that ends it at its own depth.
    bool SkipValue() {
        Blanks();
        std::size_t depth = 0;
        while (at_ < text_.size()) {
            const char16_t c = text_[at_];
            if (c == u'"') {
                if (!String())
                    return false;
                continue;
            }
            if (depth == 0 && (c == u',' || c == u'}'))
                return true;
            if (c == u'{' || c == u'[')
                ++depth;
            else if ((c == u'}' || c == u']') && depth-- == 0)
                return false;
            ++at_;
        }
        return false;
    }

    std::u16string_view text_;
    std::size_t at_ = 0;
};

// 'text' as one line: blanks run together, control characters dropped, at most
// kMaxSiteWordsCharacters characters (a surrogate pair is one).
std::u16string OneLine(std::u16string_view text) {
    std::u16string line;
    std::size_t characters = 0;
    bool blank = false;
    for (std::size_t i = 0; i < text.size() && characters < kMaxSiteWordsCharacters; ++i) {
        const char16_t c = text[i];
        if (IsBlank(c)) {
            blank = !line.empty();
            continue;
        }
        if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029)
            continue;
        if (blank) {
            if (characters + 1 == kMaxSiteWordsCharacters)
                break; // the words never end in a blank
            line += u' ';
            blank = false;
            ++characters;
        }
        line += c;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size())
            line += text[++i];
        ++characters;
    }
    return line;
}

} // namespace

std::string SiteWords(std::string_view body, std::string_view contentType, const CodePage& codePage) {
    if (body.empty() || body.size() > kMaxSiteWordsBodyBytes)
        return {};
    const bool typed = !contentType.empty();
    if (typed && !ContainsAsciiCaseless(contentType, "text") && !ContainsAsciiCaseless(contentType, "json") && !ContainsAsciiCaseless(contentType, "html") &&
        !ContainsAsciiCaseless(contentType, "xml"))
        return {}; // an image or another kind of file holds no words
    const std::u16string text = codePage.ToUtf16(PageDecoder("auto", codePage).Decode(std::string(body), contentType));
    std::size_t first = 0;
    while (first < text.size() && (IsBlank(text[first]) || text[first] == 0xFEFF))
        ++first;
    const char16_t lead = first < text.size() ? text[first] : u' ';
    std::u16string words;
    if (ContainsAsciiCaseless(contentType, "json") || (!typed && lead == u'{')) {
        words = JsonScan(std::u16string_view(text).substr(first)).Words().value_or(std::u16string());
    } else if (ContainsAsciiCaseless(contentType, "html") || ContainsAsciiCaseless(contentType, "xml") || (!typed && lead == u'<')) {
        words = HtmlText(text);
    } else {
        words = text;
    }
    return codePage.FromUtf16(OneLine(words));
}

} // namespace tw::net
