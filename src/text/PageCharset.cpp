#include "text/PageCharset.hpp"

#include "text/Error.hpp"
#include "text/HugePages.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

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

// The character set labels browsers know, each with the set it names; a page's label outside
// them names no set, and the page's next <meta> tag may still name one.
struct LabelSet {
    std::string_view set;
    std::string_view labels; // separated by spaces
};
constexpr LabelSet kLabelSets[] = {
    {"UTF-8", "unicode-1-1-utf-8 unicode11utf8 unicode20utf8 utf-8 utf8 x-unicode20utf8"},
    {"IBM866", "866 cp866 csibm866 ibm866"},
    {"ISO-8859-2", "csisolatin2 iso-8859-2 iso-ir-101 iso8859-2 iso88592 iso_8859-2 iso_8859-2:1987 l2 latin2"},
    {"ISO-8859-3", "csisolatin3 iso-8859-3 iso-ir-109 iso8859-3 iso88593 iso_8859-3 iso_8859-3:1988 l3 latin3"},
    {"ISO-8859-4", "csisolatin4 iso-8859-4 iso-ir-110 iso8859-4 iso88594 iso_8859-4 iso_8859-4:1988 l4 latin4"},
    {"ISO-8859-5", "csisolatincyrillic cyrillic iso-8859-5 iso-ir-144 iso8859-5 iso88595 iso_8859-5 iso_8859-5:1988"},
    {"ISO-8859-6", "arabic asmo-708 csiso88596e csiso88596i csisolatinarabic ecma-114 iso-8859-6 iso-8859-6-e "
                   "iso-8859-6-i iso-ir-127 iso8859-6 iso88596 iso_8859-6 iso_8859-6:1987"},
    {"ISO-8859-7", "csisolatingreek ecma-118 elot_928 greek greek8 iso-8859-7 iso-ir-126 iso8859-7 iso88597 "
                   "iso_8859-7 iso_8859-7:1987 sun_eu_greek"},
    {"ISO-8859-8", "csiso88598e csisolatinhebrew hebrew iso-8859-8 iso-8859-8-e iso-ir-138 iso8859-8 iso88598 "
                   "iso_8859-8 iso_8859-8:1988 visual"},
    {"ISO-8859-8-I", "csiso88598i iso-8859-8-i logical"},
    {"ISO-8859-10", "csisolatin6 iso-8859-10 iso-ir-157 iso8859-10 iso885910 l6 latin6"},
    {"ISO-8859-13", "iso-8859-13 iso8859-13 iso885913"},
    {"ISO-8859-14", "iso-8859-14 iso8859-14 iso885914"},
    {"ISO-8859-15", "csisolatin9 iso-8859-15 iso8859-15 iso885915 iso_8859-15 l9"},
    {"ISO-8859-16", "iso-8859-16"},
    {"KOI8-R", "cskoi8r koi koi8 koi8-r koi8_r"},
    {"KOI8-U", "koi8-ru koi8-u"},
    {"MACINTOSH", "csmacintosh mac macintosh x-mac-roman"},
    {"WINDOWS-874", "dos-874 iso-8859-11 iso8859-11 iso885911 tis-620 windows-874"},
    {"WINDOWS-1250", "cp1250 windows-1250 x-cp1250"},
    {"WINDOWS-1251", "cp1251 windows-1251 x-cp1251"},
    {"WINDOWS-1252", "ansi_x3.4-1968 ascii cp1252 cp819 csisolatin1 ibm819 iso-8859-1 iso-ir-100 iso8859-1 iso88591 "
                     "iso_8859-1 iso_8859-1:1987 l1 latin1 us-ascii windows-1252 x-cp1252"},
    {"WINDOWS-1253", "cp1253 windows-1253 x-cp1253"},
    {"WINDOWS-1254", "cp1254 csisolatin5 iso-8859-9 iso-ir-148 iso8859-9 iso88599 iso_8859-9 iso_8859-9:1989 l5 "
                     "latin5 windows-1254 x-cp1254"},
    {"WINDOWS-1255", "cp1255 windows-1255 x-cp1255"},
    {"WINDOWS-1256", "cp1256 windows-1256 x-cp1256"},
    {"WINDOWS-1257", "cp1257 windows-1257 x-cp1257"},
    {"WINDOWS-1258", "cp1258 windows-1258 x-cp1258"},
    {"MAC-CYRILLIC", "x-mac-cyrillic x-mac-ukrainian"},
    {"GBK", "chinese csgb2312 csiso58gb231280 gb2312 gb_2312 gb_2312-80 gbk iso-ir-58 x-gbk"},
    {"GB18030", "gb18030"},
    {"BIG5-HKSCS", "big5 big5-hkscs cn-big5 csbig5 x-x-big5"},
    {"EUC-JP", "cseucpkdfmtjapanese euc-jp x-euc-jp"},
    {"ISO-2022-JP", "csiso2022jp iso-2022-jp"},
    {"SHIFT_JIS", "csshiftjis ms932 ms_kanji shift-jis shift_jis sjis windows-31j x-sjis"},
    {"EUC-KR", "cseuckr csksc56011987 euc-kr iso-ir-149 korean ks_c_5601-1987 ks_c_5601-1989 ksc5601 ksc_5601 "
               "windows-949"},
    {"replacement", "csiso2022kr hz-gb-2312 iso-2022-cn iso-2022-cn-ext iso-2022-kr replacement"},
    {"UTF-16BE", "unicodefffe utf-16be"},
    {"UTF-16LE", "csunicode iso-10646-ucs-2 ucs-2 unicode unicodefeff utf-16 utf-16le"},
    {"x-user-defined", "x-user-defined"},
};

// The set a lower-case label names; empty for a label browsers do not know.
std::string_view SetOfLabel(std::string_view label) {
    for (const LabelSet& entry : kLabelSets) {
        for (std::string_view rest = entry.labels; !rest.empty();) {
            const std::size_t space = std::min(rest.find(' '), rest.size());
            if (rest.substr(0, space) == label)
                return entry.set;
            rest.remove_prefix(std::min(space + 1, rest.size()));
        }
    }
    return {};
}

// 'text' without the blanks around it.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// A label as the prescan hands it on: trimmed and lower-cased; empty when browsers do not know it.
std::string KnownLabel(std::string_view value) {
    std::string label = LowerCopy(Trimmed(value));
    return SetOfLabel(label).empty() ? std::string() : label;
}

// The label in the content attribute of a <meta http-equiv="Content-Type"> tag ('content' is
// lower-cased): after the first "charset" followed by "=", quoted or up to a blank or ";". Empty
// when there is none, when its quote is not closed, or when it is no known label.
std::string LabelInContent(std::string_view content) {
    for (std::size_t at = content.find("charset"); at != std::string_view::npos; at = content.find("charset", at)) {
        std::size_t i = at + 7;
        while (i < content.size() && IsBlank(content[i]))
            ++i;
        if (i >= content.size() || content[i] != '=') {
            at = i;
            continue;
        }
        ++i;
        while (i < content.size() && IsBlank(content[i]))
            ++i;
        if (i >= content.size())
            return {};
        if (content[i] == '"' || content[i] == '\'') {
            const std::size_t close = content.find(content[i], i + 1);
            return close == std::string_view::npos ? std::string() : KnownLabel(content.substr(i + 1, close - i - 1));
        }
        std::size_t end = i;
        while (end < content.size() && !IsBlank(content[end]) && content[end] != ';')
            ++end;
        return KnownLabel(content.substr(i, end - i));
    }
    return {};
}

// The look for a declared charset that browsers make before they decode a page: one pass over
// the first kMetaScanBytes bytes that skips comments, reads the attributes of every tag (so that
// "charset=" inside another attribute's value or in a page's text counts for nothing) and takes
// the first <meta> tag that names a known label by its charset attribute, or by the content
// attribute of an http-equiv="Content-Type" tag. A tag or comment that runs past the scanned bytes
// ends the look with nothing found.
class MetaPrescan {
public:
    explicit MetaPrescan(std::string_view body) : bytes_(body.substr(0, kMetaScanBytes)) {}

    // The label the page declares (lower-cased; UTF-16 labels read as "utf-8"); empty for none.
    std::string Run() {
        for (; pos_ < bytes_.size() && !ended_; ++pos_) {
            if (At("<!--")) {
                // The comment ends at the first "-->", whose "--" may be those of "<!--" itself.
                const std::size_t close = bytes_.find("-->", pos_ + 2);
                if (close == std::string_view::npos)
                    return {};
                pos_ = close + 2;
            } else if (AtMetaTag()) {
                pos_ += 6;
                if (std::string label = MetaLabel(); !label.empty())
                    return label;
            } else if (AtTagName()) {
                while (pos_ < bytes_.size() && !IsBlank(bytes_[pos_]) && bytes_[pos_] != '>')
                    ++pos_;
                Attribute attribute;
                while (NextAttribute(attribute)) {
                }
            } else if (At("<!") || At("</") || At("<?")) {
                pos_ = bytes_.find('>', pos_ + 2);
                if (pos_ == std::string_view::npos)
                    return {};
            }
        }
        return {};
    }

private:
    struct Attribute {
        std::string name, value;
    };

    bool At(std::string_view text) const { return bytes_.substr(pos_).starts_with(text); }
    static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

    bool AtMetaTag() const {
        if (pos_ + 6 > bytes_.size() || LowerCopy(bytes_.substr(pos_, 5)) != "<meta")
            return false;
        const char after = bytes_[pos_ + 5];
        return IsBlank(after) || after == '/';
    }
    bool AtTagName() const {
        const std::size_t name = At("</") ? pos_ + 2 : pos_ + 1;
        return bytes_[pos_] == '<' && name < bytes_.size() && IsLetter(bytes_[name]);
    }

    // The label of the <meta> tag whose attributes start at pos_: its charset attribute's, or its
    // content attribute's when the tag has http-equiv="Content-Type". Empty when the tag names no
    // known label; the look goes on after the tag.
    std::string MetaLabel() {
        std::vector<std::string> seen;
        bool gotPragma = false;
        std::optional<bool> needPragma;
        std::optional<std::string> label; // empty: a label that names no known set
        Attribute attribute;
        while (NextAttribute(attribute)) {
            if (std::find(seen.begin(), seen.end(), attribute.name) != seen.end())
                continue; // of two attributes of one name only the first counts
            seen.push_back(attribute.name);
            if (attribute.name == "http-equiv") {
                gotPragma = gotPragma || attribute.value == "content-type";
            } else if (attribute.name == "content") {
                if (std::string inContent = LabelInContent(attribute.value); !inContent.empty() && !label) {
                    label = std::move(inContent);
                    needPragma = true;
                }
            } else if (attribute.name == "charset") {
                label = KnownLabel(attribute.value);
                needPragma = false;
            }
        }
        if (ended_ || !needPragma || (*needPragma && !gotPragma) || !label || label->empty())
            return {};
        const std::string_view set = SetOfLabel(*label);
        if (set == "UTF-16BE" || set == "UTF-16LE")
            return "utf-8"; // a tag that could be read as bytes: the page is in neither
        if (set == "x-user-defined")
            return "windows-1252";
        return *label;
    }

    // Reads the next attribute of a tag into 'attribute' (name and value lower-cased). False at the
    // tag's end ('>' at pos_) and at the end of the scanned bytes (then ended_ is set).
    bool NextAttribute(Attribute& attribute) {
        attribute.name.clear();
        attribute.value.clear();
        while (pos_ < bytes_.size() && (IsBlank(bytes_[pos_]) || bytes_[pos_] == '/'))
            ++pos_;
        if (pos_ >= bytes_.size())
            return End();
        if (bytes_[pos_] == '>')
            return false;
        // The name: up to "=" (not as its first byte), a blank, "/" or ">".
        for (;; ++pos_) {
            if (pos_ >= bytes_.size())
                return End();
            const char c = bytes_[pos_];
            if (c == '=' && !attribute.name.empty())
                break;
            if (IsBlank(c)) {
                while (pos_ < bytes_.size() && IsBlank(bytes_[pos_]))
                    ++pos_;
                if (pos_ >= bytes_.size())
                    return End();
                if (bytes_[pos_] != '=')
                    return true; // a name without a value
                break;
            }
            if (c == '/' || c == '>')
                return true;
            attribute.name += Lower(c);
        }
        ++pos_; // past "="
        while (pos_ < bytes_.size() && IsBlank(bytes_[pos_]))
            ++pos_;
        if (pos_ >= bytes_.size())
            return End();
        if (const char quote = bytes_[pos_]; quote == '"' || quote == '\'') {
            const std::size_t close = bytes_.find(quote, pos_ + 1);
            if (close == std::string_view::npos)
                return End();
            attribute.value = LowerCopy(bytes_.substr(pos_ + 1, close - pos_ - 1));
            pos_ = close + 1;
            return true;
        }
        if (bytes_[pos_] == '>')
            return true; // an empty value
        // An unquoted value: up to a blank or ">".
        for (; pos_ < bytes_.size() && !IsBlank(bytes_[pos_]) && bytes_[pos_] != '>'; ++pos_)
            attribute.value += Lower(bytes_[pos_]);
        return pos_ < bytes_.size() || End();
    }

    bool End() {
        ended_ = true;
        return false;
    }

    std::string_view bytes_;
    std::size_t pos_ = 0;
    bool ended_ = false;
};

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

// True when a page in 'set' may be converted in pieces that end after a line break: the set reads
// ASCII as ASCII, so a line break byte is always a character of its own, and it keeps no mode
// from line to line, as the sets that shift modes within 7-bit bytes (ISO-2022-JP, HZ, UTF-7)
// may. A page in any other set (UTF-16 named by the profile, say) is converted whole.
bool CutsAtLineBreaks(const CodePage& set) {
    const std::string name = LowerCopy(set.Name());
    if (name.find("2022") != std::string::npos || name.starts_with("hz") || name.starts_with("utf-7") ||
        name.starts_with("utf7"))
        return false;
    return set.ToUtf16("<a\r\n>") == u"<a\r\n>";
}

// Hands the memory of body[released, done) back to the system where whole pages of it lie inside:
// the bytes of a large page read already need not stay beside its decoded text. The bytes there
// are not read again (they read as zeros).
void ReleaseDone([[maybe_unused]] std::string& body, [[maybe_unused]] std::size_t& released,
                 [[maybe_unused]] std::size_t done) {
#if defined(__linux__) && defined(MADV_DONTNEED)
    constexpr std::uintptr_t kStep = 1 << 20; // a few calls for a large page, none for a small one
    const auto begin = reinterpret_cast<std::uintptr_t>(body.data());
    const std::uintptr_t first = (begin + released + kStep - 1) & ~(kStep - 1);
    const std::uintptr_t last = (begin + done) & ~(kStep - 1);
    if (last > first) {
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
        released = last - begin;
    }
#endif
}

// The page in 'set' as text in 'codePage', in pieces of about kPieceBytes that end after a line
// break (a page without one in a piece goes on to its next), so the page is never held whole as
// UTF-16 and its bytes are given back as they are read; the text is the same as converting the
// page whole, as each piece ends between two characters of the set.
std::string DecodeInPieces(std::string body, const CodePage& set, const CodePage& codePage) {
    constexpr std::size_t kPieceBytes = 1 << 16;
    // Room for two-byte characters as three UTF-8 bytes; what is never written costs no memory.
    std::string out = AdvisedBuffer(body.size() + body.size() / 2 + 16);
    std::size_t at = 0, released = 0;
    while (at < body.size()) {
        std::size_t end = at + kPieceBytes >= body.size() ? body.size() : body.rfind('\n', at + kPieceBytes);
        if (end == std::string::npos || end < at)
            end = body.find('\n', at + kPieceBytes);
        end = end == std::string::npos ? body.size() : std::min(end + 1, body.size());
        const std::string_view piece = std::string_view(body).substr(at, end - at);
        out += codePage.IsUtf8() ? set.ToUtf8(piece) : codePage.FromUtf16(set.ToUtf16(piece));
        at = end;
        ReleaseDone(body, released, at);
    }
    return out;
}

} // namespace

std::string_view SetOfCharsetLabel(std::string_view label) {
    return SetOfLabel(LowerCopy(Trimmed(label)));
}

std::string DeclaredCharset(std::string_view contentType, std::string_view body) {
    if (std::string fromHeader = CharsetValue(contentType); !fromHeader.empty())
        return fromHeader;
    return MetaPrescan(body).Run();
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
    Reading reading;
    return Decode(std::move(body), contentType, reading);
}

std::size_t PageDecoder::PageBytes(std::string_view decodedPrefix, const Reading& reading) const {
    if (reading.Identity() && codePage_.IsUtf8())
        return decodedPrefix.size();
    const std::u16string text = codePage_.ToUtf16(decodedPrefix);
    const std::size_t bytes = reading.Set     ? reading.Set->FromUtf16(text).size()
                              : reading.Utf16 ? 2 * text.size()
                                              : Utf16ToUtf8(text).size();
    return reading.Skipped + bytes;
}

std::string PageDecoder::Decode(std::string body, std::string_view contentType, Reading& reading) const {
    reading = {};
    std::optional<CodePage> set = named_;
    if (auto_) {
        // As a browser decides: a byte-order mark first, then the header, then the page's <meta>.
        switch (const Mark mark = ByteOrderMark(body)) {
        case Mark::Utf8:
            reading.Skipped = 3;
            body.erase(0, 3); // in place: no second page beside the first
            return DecodeUtf8Body(std::move(body), codePage_);
        case Mark::Utf16Le:
        case Mark::Utf16Be:
            reading.Skipped = 2;
            reading.Utf16 = 2;
            return codePage_.FromUtf16(Utf16Units(std::string_view(body).substr(2), mark == Mark::Utf16Be));
        case Mark::None:
            break;
        }
        std::string declared = CharsetValue(contentType);
        if (declared.empty())
            declared = MetaPrescan(body).Run();
        const std::string_view named = SetOfLabel(declared);
        if (named == "GBK")
            declared = "GB18030";
        if (!declared.empty() && !IsUtf8Name(declared) && named != "UTF-8") {
            // By the label as written, else by the set browsers read for it; a set iconv does not
            // know reads as UTF-8, as a page that declares nothing.
            for (const std::string& name : {declared, std::string(named)}) {
                if (!name.empty() && !set) {
                    try {
                        set = CodePage::Named(name);
                    } catch (const Error&) {
                    }
                }
            }
        }
    }
    if (!set)
        return DecodeUtf8Body(std::move(body), codePage_);
    reading.Set = set;
    if (CutsAtLineBreaks(*set))
        return DecodeInPieces(std::move(body), *set, codePage_);
    return codePage_.FromUtf16(set->ToUtf16(body));
}

} // namespace tw
