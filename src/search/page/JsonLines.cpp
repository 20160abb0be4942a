// A scanner of our own reads the JSON (RFC 8259) in one pass and writes the lines as it goes: an
// explicit stack of open containers (no recursion), the key of the value being read kept as one
// growing text that each container cuts back to its own length, and string runs without escapes
// copied in bulk. Numbers and literals are copied as written. Under UTF-8 the lines are written
// over the page itself, behind the byte being read (a listing's lines are shorter than its JSON);
// should they catch up with it (keys repeated on many short values), the bytes not yet read move to
// a buffer of their own and the lines go on growing in the page's. Tested by PageReshapeTest.cpp and
// JsonLinesTest.cpp (the latter against the JSON library on generated documents).
#include "search/page/JsonLines.hpp"

#include "text/Error.hpp"
#include "text/Text.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tw {

namespace {

// A JSON error: the byte offset in the text read and why.
struct JsonFault {
    std::size_t Offset;
    const char* Reason;
    bool TooDeep = false;
};

bool IsJsonSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

constexpr std::size_t kJsonLinesReserveSlack = 4096;

// Copies 'n' bytes to 'to' at or before 'from' (the ranges may overlap); the few bytes of a key,
// a number or a line end without a library call.
void CopyForward(char* to, const char* from, std::size_t n) {
    if (n > 16) {
        std::memmove(to, from, n);
        return;
    }
    for (std::size_t i = 0; i < n; ++i)
        to[i] = from[i];
}

class JsonScanner {
public:
    // Reads 'text' and writes the lines into 'out'. With 'textAt' the text is out's own bytes from
    // that offset on, and the lines are written over them.
    JsonScanner(std::string_view text, std::string& out, std::optional<std::size_t> textAt,
                std::vector<std::string> path, const CodePage& codePage, std::size_t maxBytes)
        : text_(text), out_(out), inPlace_(textAt.has_value()), textAt_(textAt.value_or(0)), path_(std::move(path)),
          codePage_(codePage), maxBytes_(maxBytes) {
        if (!inPlace_) // as long as the JSON, about: one allocation, and the part never written is never touched
            out_.reserve(std::min(text.size() + kJsonLinesReserveSlack, maxBytes));
    }

    // The lines end here: what follows them in 'out' is cut off.
    void Finish() {
        if (inPlace_)
            out_.resize(w_);
    }

    bool Found = false;   // the value at the path came
    bool IsArray = false; // and was an array

    // Reads one value from the start of the text (a byte-order mark and blanks before it skipped).
    // With 'whole', only blanks may follow it. Throws JsonFault.
    void Read(bool whole) {
        if (text_.substr(0, 3) == "\xEF\xBB\xBF")
            pos_ = 3;
        SkipSpace();
        ReadValue();
        while (!frames_.empty()) {
            SkipSpace();
            Frame& frame = frames_.back();
            const char c = Peek();
            if (c == (frame.Array ? ']' : '}')) {
                ++pos_;
                Close();
                continue;
            }
            if (c != ',')
                Fail(frame.Array ? "expected ',' or ']' after an array element"
                                 : "expected ',' or '}' after an object member");
            ++pos_;
            SkipSpace();
            ReadMember(frame);
        }
        if (whole) {
            SkipSpace();
            if (pos_ < text_.size())
                Fail("text after the JSON value");
        }
    }

private:
    struct Frame {
        bool Array = false;
        std::size_t Items = 0;
        std::size_t KeyLength = 0; // the length of key_ that is this container's key in its listing
        int PathDepth = -1;        // the path segments this container is the value of; -1: off the path
        bool Listings = false;     // the array of listings
        bool Listing = false;      // one listing
        bool InListing = false;    // the container is inside a listing (or is one)
    };

    [[noreturn]] void Fail(const char* reason) const { throw JsonFault{base_ + pos_, reason}; }
    [[noreturn]] void FailAt(std::size_t at, const char* reason) const { throw JsonFault{base_ + at, reason}; }

    char Peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
    bool AtEnd() const { return pos_ >= text_.size(); }

    void SkipSpace() {
        while (pos_ < text_.size() && IsJsonSpace(text_[pos_]))
            ++pos_;
    }

    // After the ',' (or the opening bracket) of 'frame': the next element or member.
    void ReadMember(Frame& frame) {
        if (!frame.Array) {
            if (Peek() != '"')
                Fail(AtEnd() ? "the text ends inside an object" : "expected a string as the key of an object member");
            memberKey_.clear();
            ReadString(&memberKey_);
            SkipSpace();
            if (Peek() != ':')
                Fail("expected ':' after the member's key");
            ++pos_;
            SkipSpace();
        }
        ReadValue();
    }

    // A value at pos_: a scalar is read whole, a container is opened (and closed at once when empty).
    void ReadValue() {
        const char c = Peek();
        if (c == '{' || c == '[') {
            Open(c == '[');
            ++pos_;
            SkipSpace();
            const char close = c == '[' ? ']' : '}';
            if (Peek() == close) {
                ++pos_;
                Close();
            } else {
                ReadMember(frames_.back());
            }
            return;
        }
        BeginValue(false);
        if (c == '"') {
            if (!written_) {
                SkipString();
                return;
            }
            StartLine();
            ReadString(nullptr);
            EndLine();
            return;
        }
        if (written_)
            StartLine(); // before the value is read: the lines may move the bytes not read yet
        const std::size_t start = pos_;
        if (c == '-' || IsDigit(c))
            SkipNumber();
        else if (c == 't')
            SkipLiteral("true");
        else if (c == 'f')
            SkipLiteral("false");
        else if (c == 'n')
            SkipLiteral("null");
        else
            Fail(AtEnd() ? "the text ends where a value should begin" : "expected a value");
        if (!written_)
            return;
        PutInput(start, pos_ - start);
        EndLine();
    }

    void SkipLiteral(const char* literal) {
        for (const char* l = literal; *l; ++l, ++pos_)
            if (Peek() != *l)
                Fail("not a value (true, false and null are the only words)");
    }

    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    void SkipNumber() {
        if (Peek() == '-')
            ++pos_;
        if (Peek() == '0') {
            ++pos_;
        } else if (IsDigit(Peek())) {
            while (IsDigit(Peek()))
                ++pos_;
        } else {
            Fail("expected a digit in the number");
        }
        if (Peek() == '.') {
            ++pos_;
            if (!IsDigit(Peek()))
                Fail("expected a digit after the number's decimal point");
            while (IsDigit(Peek()))
                ++pos_;
        }
        if (Peek() == 'e' || Peek() == 'E') {
            ++pos_;
            if (Peek() == '+' || Peek() == '-')
                ++pos_;
            if (!IsDigit(Peek()))
                Fail("expected a digit in the number's exponent");
            while (IsDigit(Peek()))
                ++pos_;
        }
    }

    // The run of plain string bytes from pos_: up to a quote, a backslash or a control character.
    // Sixteen bytes a step where the processor allows.
    std::size_t PlainRun() const {
        const char* p = text_.data() + pos_;
        const char* end = text_.data() + text_.size();
        const char* q = p;
#ifdef __SSE2__
        const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
        // b < 0x20 as unsigned bytes is (b ^ 0x80) < (0x20 ^ 0x80) as signed ones.
        const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80)), control = _mm_set1_epi8(static_cast<char>(0xA0));
        for (; end - q >= 16; q += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
            const int found = _mm_movemask_epi8(
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                             _mm_cmplt_epi8(_mm_xor_si128(bytes, flip), control)));
            if (found)
                return static_cast<std::size_t>(q - p) +
                       static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(found)));
        }
#endif
        while (q != end) {
            const auto b = static_cast<unsigned char>(*q);
            if (b == '"' || b == '\\' || b < 0x20)
                break;
            ++q;
        }
        return static_cast<std::size_t>(q - p);
    }

    // A string from its opening quote, unescaped into 'key' (or without one, into the lines) with
    // each control character (CR LF as one) written as a space; a lone surrogate escape is U+FFFD.
    void ReadString(std::string* key) {
        ++pos_; // the opening quote
        bool afterCr = false;
        for (;;) {
            const std::size_t run = PlainRun();
            if (run > 0) {
                if (key)
                    key->append(text_.data() + pos_, run);
                else
                    PutInput(pos_, run);
                pos_ += run;
                afterCr = false;
            }
            if (AtEnd())
                Fail("the text ends inside a string");
            const char c = text_[pos_];
            if (c == '"') {
                ++pos_;
                return;
            }
            if (c != '\\')
                Fail("a control character inside a string (it must be written as an escape)");
            const char32_t decoded = ReadEscape();
            std::string& bytes = escaped_;
            bytes.clear();
            if (decoded < 0x20) {
                if (!(decoded == '\n' && afterCr))
                    bytes += ' ';
                afterCr = decoded == '\r';
            } else {
                AppendUtf8(decoded, bytes);
                afterCr = false;
            }
            if (key)
                *key += bytes;
            else
                Put(bytes);
        }
    }

    void SkipString() {
        ++pos_;
        for (;;) {
            pos_ += PlainRun();
            if (AtEnd())
                Fail("the text ends inside a string");
            if (text_[pos_] == '"') {
                ++pos_;
                return;
            }
            if (text_[pos_] != '\\')
                Fail("a control character inside a string (it must be written as an escape)");
            ReadEscape();
        }
    }

    // An escape from its backslash; a \u escape of a surrogate pair gives the pair's character.
    char32_t ReadEscape() {
        ++pos_;
        const char c = Peek();
        ++pos_;
        switch (c) {
        case '"':
            return '"';
        case '\\':
            return '\\';
        case '/':
            return '/';
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        case 'u':
            break;
        default:
            FailAt(pos_ - 1, pos_ > text_.size() ? "the text ends inside a string" : "not an escape of JSON");
        }
        const char32_t unit = ReadHex4();
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            return 0xFFFD;
        if (unit < 0xD800 || unit > 0xDBFF)
            return unit;
        // A high surrogate: the pair's character when a low surrogate escape follows.
        if (text_.substr(pos_, 2) != "\\u")
            return 0xFFFD;
        const std::size_t mark = pos_;
        pos_ += 2;
        const char32_t low = ReadHex4();
        if (low < 0xDC00 || low > 0xDFFF) {
            pos_ = mark; // that escape is read on its own
            return 0xFFFD;
        }
        return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }

    char32_t ReadHex4() {
        char32_t value = 0;
        for (int i = 0; i < 4; ++i, ++pos_) {
            const int digit = HexDigitValue(Peek());
            if (digit < 0)
                Fail(AtEnd() ? "the text ends inside a string" : "expected four hex digits after \\u");
            value = value * 16 + static_cast<char32_t>(digit);
        }
        return value;
    }

    // At the start of every value: works out its key, whether it lies on the path, and whether it
    // begins a listing.
    void BeginValue(bool container) {
        pathDepth_ = -1;
        isListing_ = false;
        written_ = false;
        if (frames_.empty()) {
            pathDepth_ = 0;
            key_.clear();
        } else {
            Frame& parent = frames_.back();
            const std::size_t item = parent.Items++;
            if (!parent.Array && parent.PathDepth >= 0 && static_cast<std::size_t>(parent.PathDepth) < path_.size() &&
                memberKey_ == path_[static_cast<std::size_t>(parent.PathDepth)])
                pathDepth_ = parent.PathDepth + 1;
            written_ = parent.Listings || parent.InListing;
            if (parent.Listings) {
                isListing_ = true;
                key_.clear();
            } else if (parent.InListing) {
                key_.resize(parent.KeyLength);
                if (parent.Array) {
                    key_ += '[';
                    key_ += std::to_string(item);
                    key_ += ']';
                } else {
                    if (parent.KeyLength > 0)
                        key_ += '.';
                    AppendFlat(memberKey_, key_);
                }
            }
        }
        const bool target = pathDepth_ == static_cast<int>(path_.size());
        if (target && !Found) {
            Found = true;
            IsArray = container && pendingArray_;
        }
        if (isListing_) {
            Put("{\n");
            Grown();
        }
    }

    // A key as the lines write it: each control character a space, CR LF as one.
    static void AppendFlat(std::string_view key, std::string& out) {
        if (std::none_of(key.begin(), key.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
            out += key;
            return;
        }
        for (std::size_t i = 0; i < key.size(); ++i) {
            const char c = key[i];
            if (static_cast<unsigned char>(c) >= 0x20) {
                out += c;
            } else {
                if (c == '\r' && i + 1 < key.size() && key[i + 1] == '\n')
                    ++i;
                out += ' ';
            }
        }
    }

    // A scalar listing is one line with no key.
    void StartLine() {
        lineStart_ = Written();
        if (!key_.empty() || !isListing_) {
            Put(key_);
            Put("=");
        }
    }
    void EndLine() {
        ToCodePage();
        Put(isListing_ ? std::string_view("\n}\n") : std::string_view("\n")); // a scalar listing ends with its one line
        Grown();
    }

    // The line just written, from UTF-8 into the code page (never in place: the text read is then a
    // UTF-8 copy of the page).
    void ToCodePage() {
        if (codePage_.IsUtf8())
            return;
        const std::string converted = codePage_.FromUtf16(Utf8ToUtf16(std::string_view(out_).substr(lineStart_)));
        out_.resize(lineStart_);
        out_ += converted;
    }

    std::size_t Written() const {
        return inPlace_ ? w_ : out_.size();
    }

    // Bytes from elsewhere into the lines. In place they must not reach the byte being read: else
    // the bytes not read yet move out first.
    void Put(std::string_view bytes) {
        if (inPlace_) {
            if (w_ + bytes.size() <= textAt_ + pos_) {
                CopyForward(out_.data() + w_, bytes.data(), bytes.size());
                w_ += bytes.size();
                return;
            }
            MoveRestAside();
        }
        out_ += bytes;
    }

    // Out of line, so that Put's common path is inlined where it is called.
    [[gnu::noinline]] void MoveRestAside() {
        rest_.assign(text_.substr(pos_));
        base_ += pos_;
        text_ = rest_;
        pos_ = 0;
        out_.resize(w_);
        inPlace_ = false;
    }

    // The text's bytes [from, from + n) into the lines, read since the value's line began (in place
    // they lie at or behind the lines' end).
    void PutInput(std::size_t from, std::size_t n) {
        if (inPlace_) {
            CopyForward(out_.data() + w_, out_.data() + textAt_ + from, n);
            w_ += n;
        } else {
            out_.append(text_.data() + from, n);
        }
    }

    void Open(bool array) {
        if (frames_.size() >= kMaxJsonDepth)
            throw JsonFault{base_ + pos_, {}, true};
        pendingArray_ = array;
        BeginValue(true);
        Frame frame;
        frame.Array = array;
        frame.PathDepth = pathDepth_;
        frame.Listings = array && pathDepth_ == static_cast<int>(path_.size()) && !listingsSeen_;
        listingsSeen_ = listingsSeen_ || frame.Listings;
        frame.Listing = isListing_;
        frame.InListing = isListing_ || (!frames_.empty() && frames_.back().InListing);
        frame.KeyLength = frame.InListing && !frame.Listing ? key_.size() : 0;
        frames_.push_back(frame);
    }

    void Close() {
        const Frame frame = frames_.back();
        frames_.pop_back();
        if (frame.Listing) {
            Put("}\n");
        } else if (frame.InListing && frame.Items == 0) {
            // An empty object or array inside a listing is a leaf as written.
            key_.resize(frame.KeyLength);
            lineStart_ = Written();
            Put(key_);
            Put(frame.Array ? std::string_view("=[]") : std::string_view("={}"));
            ToCodePage();
            Put("\n");
        }
        Grown();
    }

    void Grown() const {
        if (Written() > maxBytes_)
            throw Error("The JSON's lines would be more than " + std::to_string(kMaxJsonGrowth) +
                        " times its size: its keys are nested too long");
    }

    std::string_view text_; // the JSON not read yet, from text_[pos_] on
    std::size_t pos_ = 0;
    std::size_t base_ = 0; // the offset in the JSON of text_[0]
    std::string& out_;
    bool inPlace_;
    std::size_t textAt_; // in place: the offset in out_ of text_[0]
    std::size_t w_ = 0;  // in place: the lines' end in out_
    std::string rest_;   // the JSON not read yet, once it has moved out of the way of the lines
    std::string escaped_;
    std::vector<std::string> path_;
    CodePage codePage_;
    std::size_t maxBytes_;
    std::vector<Frame> frames_;
    std::string memberKey_; // the last object key read, unescaped
    std::string key_;       // the key of the value being read within its listing, as the lines write it
    std::size_t lineStart_ = 0;
    int pathDepth_ = -1;
    bool isListing_ = false;
    bool written_ = false; // the value is a listing or inside one
    bool pendingArray_ = false;
    bool listingsSeen_ = false; // only the first array at the path gives listings
};

} // namespace

void MakeJsonLines(std::string& page, std::string_view path, std::string_view start, const CodePage& codePage,
                   PageFacts& facts, const PageOffsetOf& pageOffset) {
    std::size_t offset = 0;
    if (!start.empty()) {
        offset = page.find(start);
        if (offset == std::string::npos) {
            facts.NoListings = "holds no text '" + std::string(start) + "' where its JSON begins";
            page.clear();
            return;
        }
        offset += start.size();
    }
    const std::string_view jsonText = std::string_view(page).substr(offset);
    // The scanner reads UTF-8; a page in another code page is read through a UTF-8 copy, and its
    // lines are written anew.
    std::string copy, lines;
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
    const std::size_t maxBytes = kMaxJsonGrowth * utf8.size() + kJsonLinesSlack;
    // The lines are written over the page, behind the byte being read, unless an error's offset
    // must be counted back into the page's own bytes: then the decoded text stays until the end.
    const bool inPlace = codePage.IsUtf8() && !pageOffset;
    JsonScanner scanner(utf8, inPlace ? page : lines, inPlace ? std::optional<std::size_t>(offset) : std::nullopt,
                        std::move(segments), codePage, maxBytes);
    try {
        scanner.Read(start.empty()); // with a start text, what follows the value is not read
    } catch (const JsonFault& fault) {
        std::size_t at = std::min(fault.Offset, utf8.size());
        if (!codePage.IsUtf8())
            at = codePage.FromUtf16(Utf8ToUtf16(std::string_view(copy).substr(0, at))).size();
        at += offset; // in the decoded text
        if (pageOffset)
            at = pageOffset(std::string_view(page).substr(0, std::min(at, page.size())));
        const std::string where = "byte offset " + std::to_string(at) + " of the page";
        if (fault.TooDeep)
            throw Error("The JSON is nested deeper than " + std::to_string(kMaxJsonDepth) + " levels at " + where);
        throw Error("Invalid JSON at " + where + ": " + fault.Reason);
    }
    scanner.Finish();
    if (!inPlace)
        page = std::move(lines);
    if (!scanner.Found)
        facts.NoListings = "holds no JSON value at '" + std::string(path) + "'";
    else if (!scanner.IsArray)
        facts.NoListings = "holds no JSON array at '" + std::string(path) + "'";
}

std::string JsonPageLines(std::string_view page, std::string_view path, std::string_view start,
                          const CodePage& codePage, PageFacts& facts) {
    std::string lines(page);
    MakeJsonLines(lines, path, start, codePage, facts);
    return lines;
}

} // namespace tw
