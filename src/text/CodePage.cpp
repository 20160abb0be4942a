#include "text/CodePage.hpp"

#include "text/Error.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>

namespace tw {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsUtf8Name(std::string name) {
    for (auto& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name == "UTF-8" || name == "UTF8";
}

class Iconv {
public:
    Iconv(const std::string& to, const std::string& from) : handle_(iconv_open(to.c_str(), from.c_str())) {}
    ~Iconv() {
        if (Valid())
            iconv_close(handle_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool Valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() const { return handle_; }

private:
    iconv_t handle_;
};

// Runs iconv over 'in', calling onBad(consumedSoFar) for an input sequence it cannot convert;
// onBad writes a replacement into 'out' and returns how many input bytes to skip.
template <typename OnBad>
std::string Convert(const Iconv& cd, std::string_view in, std::size_t expectedOut, OnBad onBad) {
    std::string out;
    out.resize(expectedOut + 16);
    char* inPtr = const_cast<char*>(in.data());
    std::size_t inLeft = in.size();
    std::size_t outUsed = 0;
    iconv(cd.Get(), nullptr, nullptr, nullptr, nullptr);
    while (inLeft > 0) {
        char* outPtr = out.data() + outUsed;
        std::size_t outLeft = out.size() - outUsed;
        const std::size_t r = iconv(cd.Get(), &inPtr, &inLeft, &outPtr, &outLeft);
        outUsed = static_cast<std::size_t>(outPtr - out.data());
        if (r != static_cast<std::size_t>(-1))
            break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2 + 16);
            continue;
        }
        // EILSEQ or EINVAL (cut off at the end): replace and skip.
        out.resize(outUsed);
        const std::size_t skip = std::min(inLeft, onBad(out));
        inPtr += skip;
        inLeft -= skip;
        outUsed = out.size();
        out.resize(outUsed + expectedOut / 2 + 16);
    }
    out.resize(outUsed);
    return out;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void AppendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
}

// Reads one UTF-8 sequence at 'i' by the well-formed byte sequences of the Unicode standard
// (table 3-7): no overlong forms, no surrogates, nothing past U+10FFFF. Returns the character, or
// kReplacement for an ill-formed sequence; 'length' is how many bytes were consumed: for an
// ill-formed sequence its maximal subpart (the longest start of a well-formed sequence), at least
// one byte, so that each maximal subpart becomes one U+FFFD.
char32_t ReadUtf8(std::string_view s, std::size_t i, std::size_t& length) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    length = 1;
    if (b0 < 0x80)
        return b0;
    std::size_t need;
    char32_t c;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        c = b0 & 0x0F;
        if (b0 == 0xE0)
            low = 0xA0; // overlong below U+0800
        else if (b0 == 0xED)
            high = 0x9F; // surrogates U+D800..U+DFFF
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        c = b0 & 0x07;
        if (b0 == 0xF0)
            low = 0x90; // overlong below U+10000
        else if (b0 == 0xF4)
            high = 0x8F; // past U+10FFFF
    } else {
        return kReplacement; // stray continuation byte, C0/C1 (always overlong) or F5..FF
    }
    for (std::size_t k = 1; k <= need; ++k) {
        if (i + k >= s.size())
            return kReplacement;
        const auto b = static_cast<unsigned char>(s[i + k]);
        if (k == 1 ? (b < low || b > high) : (b & 0xC0) != 0x80)
            return kReplacement;
        c = (c << 6) | (b & 0x3F);
        length = k + 1;
    }
    return c;
}

} // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t len;
        AppendUtf16(out, ReadUtf8(text, i, len));
        i += len;
    }
    return out;
}

bool IsWellFormedUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        if (ReadUtf8(text, i, len) == kReplacement && text.compare(i, 3, "\xEF\xBF\xBD") != 0)
            return false;
        i += len;
    }
    return true;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        AppendUtf8(out, c);
    }
    return out;
}

struct CodePage::Impl {
    explicit Impl(std::string charset)
        : name(std::move(charset)), utf8(IsUtf8Name(name)), toUtf16(utf8 ? "UTF-8" : "UTF-16LE", name),
          fromUtf16(utf8 ? "UTF-8" : name + "//TRANSLIT", "UTF-16LE") {}
    std::string name;
    bool utf8;
    Iconv toUtf16;
    Iconv fromUtf16;
};

CodePage::CodePage(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

CodePage CodePage::Utf8() {
    return Named("UTF-8");
}
CodePage CodePage::Gbk() {
    return Named("GBK");
}

CodePage CodePage::Named(const std::string& charset) {
    auto impl = std::make_shared<Impl>(charset);
    if (!impl->utf8 && (!impl->toUtf16.Valid() || !impl->fromUtf16.Valid()))
        throw Error("Unknown code page: " + charset);
    return CodePage(std::move(impl));
}

CodePage CodePage::FromLocale() {
    const char* codeset = nl_langinfo(CODESET);
    std::string name = codeset ? codeset : "";
    if (name.empty() || name == "ANSI_X3.4-1968" || name == "ASCII" || name == "US-ASCII")
        return Utf8();
    try {
        return Named(name);
    } catch (const Error&) {
        return Utf8();
    }
}

const std::string& CodePage::Name() const {
    return impl_->name;
}
bool CodePage::IsUtf8() const {
    return impl_->utf8;
}

std::u16string CodePage::ToUtf16(std::string_view text) const {
    if (impl_->utf8)
        return Utf8ToUtf16(text);
    const std::string bytes = Convert(impl_->toUtf16, text, text.size() * 2, [](std::string& out) {
        out += "\xFD\xFF"; // U+FFFD, little-endian
        return std::size_t{1};
    });
    std::u16string result(bytes.size() / 2, u'\0');
    std::memcpy(result.data(), bytes.data(), result.size() * 2);
    return result;
}

std::string CodePage::FromUtf16(std::u16string_view text) const {
    if (impl_->utf8)
        return Utf16ToUtf8(text);
    std::string_view raw(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    return Convert(impl_->fromUtf16, raw, raw.size(), [](std::string& out) {
        out += '?';
        return std::size_t{2};
    });
}

std::string DecodeUtf8Body(std::string body, const CodePage& codePage) {
    if (!codePage.IsUtf8()) {
        // In pieces that end before a byte that continues no sequence, so a piece boundary never
        // cuts a character and the whole page is never held as UTF-16.
        constexpr std::size_t kPieceBytes = 1 << 16;
        std::string out;
        out.reserve(body.size());
        std::string_view rest(body);
        while (!rest.empty()) {
            std::size_t n = std::min(kPieceBytes, rest.size());
            while (n < rest.size() && n > kPieceBytes - 4 && (static_cast<unsigned char>(rest[n]) & 0xC0) == 0x80)
                --n;
            out += codePage.FromUtf16(Utf8ToUtf16(rest.substr(0, n)));
            rest.remove_prefix(n);
        }
        return out;
    }
    // Under UTF-8 the decode-and-encode round trip keeps the bytes, ill-formed ones replaced.
    std::string out;
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < body.size();) {
        if (static_cast<unsigned char>(body[i]) < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        const char32_t c = ReadUtf8(body, i, len);
        if (c == kReplacement && !(len == 3 && body.compare(i, 3, "\xEF\xBF\xBD") == 0)) {
            if (out.empty())
                out.reserve(body.size() + 16);
            out.append(body, runStart, i - runStart);
            out += "\xEF\xBF\xBD";
            runStart = i + len;
        }
        i += len;
    }
    if (runStart == 0)
        return body; // well-formed: no copy
    out.append(body, runStart, body.size() - runStart);
    return out;
}

} // namespace tw
