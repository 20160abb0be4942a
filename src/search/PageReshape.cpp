#include "search/PageReshape.hpp"

#include "search/HtmlEntities.hpp"
#include "text/Error.hpp"
#include "text/Text.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tw {

namespace {

// A character set name for comparing: lower case, without "-" and "_".
std::string SqueezedName(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (c == '-' || c == '_')
            continue;
        out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
}

// True when a page in 'declared' reads correctly with 'readAs' (the same set, or a superset).
bool ReadsDeclared(std::string_view readAs, std::string_view declared) {
    const std::string from = SqueezedName(readAs), page = SqueezedName(declared);
    if (from == "auto" || from == page)
        return true;
    if (from == "gb18030")
        return page == "gbk" || page == "gb2312";
    return from == "gbk" && page == "gb2312";
}

// Numbers 0x80 to 0x9F name the characters Windows-1252 has at those bytes, as HTML reads them.
constexpr char16_t kWindows1252High[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                           0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

// The character a numeric reference names.
char32_t NumberedCharacter(std::uint32_t n) {
    if (n >= 0x80 && n <= 0x9F)
        return kWindows1252High[n - 0x80];
    if (n == 0 || n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF))
        return 0xFFFD;
    return n;
}

bool IsAsciiAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The characters of the reference at 'text' (which starts with "&") into 'chars'; its length in
// 'text', or 0 when no reference starts there.
std::size_t ReadReference(std::string_view text, std::u16string& chars) {
    constexpr std::size_t kLongestName = 32;
    std::size_t i = 1;
    if (i < text.size() && text[i] == '#') {
        ++i;
        const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
        i += hex ? 1 : 0;
        const std::size_t digitsAt = i;
        std::uint32_t n = 0;
        for (; i < text.size(); ++i) {
            const int d = hex ? HexDigitValue(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
            if (d < 0)
                break;
            n = std::min<std::uint32_t>(n * (hex ? 16 : 10) + static_cast<std::uint32_t>(d), 0x110000);
        }
        if (i == digitsAt || i >= text.size() || text[i] != ';')
            return 0;
        const char32_t c = NumberedCharacter(n);
        if (c < 0x10000) {
            chars += static_cast<char16_t>(c);
        } else {
            chars += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            chars += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
        return i + 1;
    }
    while (i < text.size() && i <= kLongestName && IsAsciiAlnum(text[i]))
        ++i;
    if (i == 1 || i >= text.size() || text[i] != ';')
        return 0;
    const std::string_view named = NamedReferenceUtf8(text.substr(1, i - 1));
    if (named.empty())
        return 0;
    chars = Utf8ToUtf16(named);
    return i + 1;
}

// A text from the JSON (UTF-8) into the code page, each control character (a line break among
// them, CR LF as one) written as a space.
void AppendJsonText(std::string_view utf8, const CodePage& codePage, std::string& out) {
    std::string flat;
    flat.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (static_cast<unsigned char>(c) >= 0x20) {
            flat += c;
        } else {
            if (c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n')
                ++i;
            flat += ' ';
        }
    }
    out += codePage.IsUtf8() ? flat : codePage.FromUtf16(Utf8ToUtf16(flat));
}

using Json = nlohmann::json;

// Makes the lines while the JSON is read, without building the value in memory.
class JsonLines final : public nlohmann::json_sax<Json> {
public:
    JsonLines(std::vector<std::string> path, const CodePage& codePage, std::size_t maxBytes)
        : path_(std::move(path)), codePage_(codePage), maxBytes_(maxBytes) {}

    std::string Lines;
    std::string Failure; // why reading stopped, when it was not the JSON's own error
    std::size_t ErrorPosition = 0;
    std::string ErrorText;
    bool Found = false;   // the value at the path came
    bool IsArray = false; // and was an array

    bool null() override { return Leaf("null"); }
    bool boolean(bool value) override { return Leaf(value ? "true" : "false"); }
    bool number_integer(number_integer_t value) override { return Leaf(std::to_string(value)); }
    bool number_unsigned(number_unsigned_t value) override { return Leaf(std::to_string(value)); }
    bool number_float(number_float_t, const string_t& written) override { return Leaf(written); }
    bool string(string_t& value) override {
        if (!Value(false))
            return false;
        if (!valueWritten_)
            return true;
        StartLine();
        AppendJsonText(value, codePage_, Lines);
        return EndLine();
    }
    bool binary(binary_t&) override { return true; }
    bool key(string_t& key) override {
        key_ = key;
        return true;
    }
    bool start_object(std::size_t) override { return Open(false); }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override { return Open(true); }
    bool end_array() override { return Close(); }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) override {
        ErrorPosition = position;
        ErrorText = e.what();
        return false;
    }

private:
    struct Frame {
        bool Array = false;
        std::size_t Items = 0;
        std::string Key;        // the container's key within its listing
        int PathDepth = -1;     // the path segments this container is the value of; -1: off the path
        bool Listings = false;  // the array of listings
        bool Listing = false;   // one listing
        bool InListing = false; // the container is inside a listing (or is one)
    };

    // Called at the start of every value: works out its key, whether it lies on the path, and
    // whether it begins a listing. 'container' tells whether it is an object or array.
    bool Value(bool container) {
        valueKey_.clear();
        valuePathDepth_ = -1;
        valueIsListing_ = false;
        valueWritten_ = false;
        if (frames_.empty()) {
            valuePathDepth_ = 0;
        } else {
            Frame& parent = frames_.back();
            const std::size_t item = parent.Items++;
            if (!parent.Array && parent.PathDepth >= 0 && static_cast<std::size_t>(parent.PathDepth) < path_.size() &&
                key_ == path_[static_cast<std::size_t>(parent.PathDepth)])
                valuePathDepth_ = parent.PathDepth + 1;
            valueWritten_ = parent.Listings || parent.InListing;
            if (parent.Listings) {
                valueIsListing_ = true;
            } else if (parent.InListing) {
                valueKey_ = parent.Key;
                if (parent.Array) {
                    valueKey_ += '[';
                    valueKey_ += std::to_string(item);
                    valueKey_ += ']';
                } else {
                    if (!valueKey_.empty())
                        valueKey_ += '.';
                    valueKey_ += key_;
                }
            }
        }
        const bool target = valuePathDepth_ == static_cast<int>(path_.size());
        if (target && !Found) {
            Found = true;
            IsArray = container && pendingArray_;
        }
        if (valueIsListing_)
            Lines += "{\n";
        return Grown();
    }

    bool Leaf(const std::string& written) {
        if (!Value(false))
            return false;
        if (!valueWritten_)
            return true;
        StartLine();
        Lines += written;
        return EndLine();
    }

    // A scalar listing is one line with no key.
    void StartLine() {
        if (!valueKey_.empty() || !valueIsListing_) {
            AppendJsonText(valueKey_, codePage_, Lines);
            Lines += '=';
        }
    }
    bool EndLine() {
        Lines += '\n';
        if (valueIsListing_)
            Lines += "}\n"; // a scalar listing ends with its one line
        return Grown();
    }

    bool Open(bool array) {
        if (frames_.size() >= kMaxJsonDepth) {
            Failure = "The JSON is nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
            return false;
        }
        pendingArray_ = array;
        if (!Value(true))
            return false;
        Frame frame;
        frame.Array = array;
        frame.PathDepth = valuePathDepth_;
        frame.Listings = array && valuePathDepth_ == static_cast<int>(path_.size()) && !listingsSeen_;
        listingsSeen_ = listingsSeen_ || frame.Listings;
        frame.Listing = valueIsListing_;
        frame.InListing = valueIsListing_ || (!frames_.empty() && frames_.back().InListing);
        if (frame.InListing && !frame.Listing)
            frame.Key = valueKey_;
        frames_.push_back(std::move(frame));
        return true;
    }

    bool Close() {
        Frame frame = std::move(frames_.back());
        frames_.pop_back();
        if (frame.Listing) {
            Lines += "}\n";
        } else if (frame.InListing && frame.Items == 0) {
            // An empty object or array inside a listing is a leaf as written.
            AppendJsonText(frame.Key, codePage_, Lines);
            Lines += frame.Array ? "=[]\n" : "={}\n";
        }
        return Grown();
    }

    bool Grown() {
        if (Lines.size() <= maxBytes_)
            return true;
        Failure = "The JSON's lines would be more than " + std::to_string(kMaxJsonGrowth) +
                  " times its size: its keys are nested too long";
        return false;
    }

    std::vector<std::string> path_;
    CodePage codePage_;
    std::size_t maxBytes_;
    std::vector<Frame> frames_;
    std::string key_; // the last object key read
    std::string valueKey_;
    int valuePathDepth_ = -1;
    bool valueIsListing_ = false;
    bool valueWritten_ = false; // the value is a listing or inside one
    bool pendingArray_ = false;
    bool listingsSeen_ = false; // only the first array at the path gives listings
};

// The parser's message without its prefix ("[json.exception.parse_error.101] parse error at line
// 1, column 5: ").
std::string ParserReason(const std::string& what) {
    const std::size_t column = what.find("column ");
    const std::size_t colon = column == std::string::npos ? std::string::npos : what.find(": ", column);
    return colon == std::string::npos ? what : what.substr(colon + 2);
}

} // namespace

void BreakBeforeTags(std::string& text) {
    // Counted first, then moved back to front in place: one pass each, no second page in memory.
    std::size_t added = 0;
    for (std::size_t i = 1; i < text.size(); ++i)
        if (text[i] == '<' && text[i - 1] != '\n' && text[i - 1] != '\r')
            ++added;
    if (added == 0)
        return;
    std::size_t from = text.size();
    text.resize(text.size() + added);
    std::size_t to = text.size();
    while (added > 0) {
        const char c = text[--from];
        text[--to] = c;
        if (c == '<' && from > 0 && text[from - 1] != '\n' && text[from - 1] != '\r') {
            text[--to] = '\n';
            --added;
        }
    }
}

std::string DecodeCharacterReferences(std::string_view text, const CodePage& codePage) {
    std::string out;
    out.reserve(text.size());
    std::u16string chars;
    std::size_t copied = 0;
    for (std::size_t amp = text.find('&'); amp != std::string_view::npos; amp = text.find('&', amp + 1)) {
        chars.clear();
        const std::size_t length = ReadReference(text.substr(amp), chars);
        if (length == 0)
            continue;
        out.append(text.substr(copied, amp - copied));
        for (char16_t& c : chars)
            if (c < 0x20 || c == 0x7F || c == 0xA0)
                c = u' ';
        out += codePage.IsUtf8() ? Utf16ToUtf8(chars) : codePage.FromUtf16(chars);
        copied = amp + length;
        amp = copied - 1;
    }
    if (copied == 0)
        return std::string(text);
    out.append(text.substr(copied));
    return out;
}

std::string JsonPageLines(std::string_view page, std::string_view path, std::string_view start,
                          const CodePage& codePage, PageFacts& facts) {
    std::size_t offset = 0;
    if (!start.empty()) {
        offset = page.find(start);
        if (offset == std::string_view::npos) {
            facts.NoListings = "holds no text '" + std::string(start) + "' where its JSON begins";
            return {};
        }
        offset += start.size();
    }
    const std::string_view jsonText = page.substr(offset);
    // The parser reads UTF-8; a page in another code page is read through a UTF-8 copy.
    std::string copy;
    if (!codePage.IsUtf8())
        copy = Utf16ToUtf8(codePage.ToUtf16(jsonText));
    const std::string_view utf8 = codePage.IsUtf8() ? jsonText : std::string_view(copy);

    std::vector<std::string> segments;
    const std::string path8 = codePage.IsUtf8() ? std::string(path) : Utf16ToUtf8(codePage.ToUtf16(path));
    if (!path8.empty()) {
        for (std::string_view rest = path8;;) {
            const std::size_t dot = rest.find('.');
            segments.emplace_back(rest.substr(0, dot));
            if (dot == std::string_view::npos)
                break;
            rest.remove_prefix(dot + 1);
        }
    }
    JsonLines lines(std::move(segments), codePage, kMaxJsonGrowth * utf8.size() + kJsonLinesSlack);
    const bool whole = start.empty(); // with a start text, what follows the value is not read
    if (!Json::sax_parse(utf8.begin(), utf8.end(), &lines, nlohmann::json::input_format_t::json, whole)) {
        if (!lines.Failure.empty())
            throw Error(lines.Failure);
        // The parser counts the characters it has read, the one it stopped at included.
        std::size_t at = lines.ErrorPosition > 0 ? lines.ErrorPosition - 1 : 0;
        at = std::min(at, utf8.size());
        if (!codePage.IsUtf8())
            at = codePage.FromUtf16(Utf8ToUtf16(utf8.substr(0, at))).size();
        throw Error("Invalid JSON at byte offset " + std::to_string(offset + at) +
                    " of the page: " + ParserReason(lines.ErrorText));
    }
    if (!lines.Found)
        facts.NoListings = "holds no JSON value at '" + std::string(path) + "'";
    else if (!lines.IsArray)
        facts.NoListings = "holds no JSON array at '" + std::string(path) + "'";
    return std::move(lines.Lines);
}

PageReshaper::PageReshaper(const SiteProfile& profile, const CodePage& codePage)
    : options_(profile.Options), codePage_(codePage), decoder_(profile.Options.PageCharset, codePage) {}

PageFacts PageReshaper::Reshape(std::string& page, std::string_view contentType) const {
    PageFacts facts;
    facts.DeclaredCharset = DeclaredCharset(contentType, page);
    facts.CharsetDiffers =
        !facts.DeclaredCharset.empty() && !ReadsDeclared(options_.PageCharset, facts.DeclaredCharset);
    page = decoder_.Decode(std::move(page), contentType);
    if (options_.Json)
        page = JsonPageLines(page, *options_.Json, options_.JsonStart, codePage_, facts);
    else if (options_.BreakTags)
        BreakBeforeTags(page);
    if (options_.Entities)
        page = DecodeCharacterReferences(page, codePage_);
    return facts;
}

} // namespace tw
