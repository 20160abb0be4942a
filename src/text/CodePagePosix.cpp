// The code page through iconv: any character set the C library knows, the current one from the
// locale's LC_CTYPE.
#include "text/CodePage.hpp"

#include "text/Error.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <memory>

namespace tw {

namespace {

// Takes its own copy to upper-case, so "utf-8" and "Utf8" both count. The cast to unsigned char
// matters because toupper is undefined for negative values.
bool IsUtf8Name(std::string name) {
    for (auto& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name == "UTF-8" || name == "UTF8";
}

// Owns one iconv descriptor. A failed open does not throw: the handle stays at -1 and Valid()
// tells, so Named can decide what to raise. Copying is barred because two owners would close the
// same descriptor.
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

// Runs iconv over 'in'; an input sequence it cannot convert is written as 'replacement' and
// 'skip' of its bytes (fewer at the end of 'in') are passed over. The replacement goes into the room
// left in 'out', which grows by doubling, so a text full of such sequences costs time linear in its
// length.
std::string Convert(const Iconv& cd, std::string_view in, std::size_t expectedOut, std::string_view replacement,
                    std::size_t skip) {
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
        if (out.size() - outUsed < replacement.size())
            out.resize(out.size() * 2 + 16);
        std::memcpy(out.data() + outUsed, replacement.data(), replacement.size());
        outUsed += replacement.size();
        const std::size_t skipped = std::min(inLeft, skip);
        inPtr += skipped;
        inLeft -= skipped;
    }
    out.resize(outUsed);
    return out;
}

} // namespace

struct CodePage::Impl {
    explicit Impl(std::string charset)
        : name(std::move(charset)), utf8(IsUtf8Name(name)), toUtf16(utf8 ? "UTF-8" : "UTF-16LE", name),
          fromUtf16(utf8 ? "UTF-8" : name + "//TRANSLIT", "UTF-16LE") {}
    std::string name;
    bool utf8;
    Iconv toUtf16;
    Iconv fromUtf16;
    std::unique_ptr<Iconv> toUtf8; // opened at its first use
};

CodePage::CodePage(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

CodePage CodePage::Named(const std::string& charset) {
    auto impl = std::make_shared<Impl>(charset);
    // UTF-8 needs no check because its conversions bypass iconv. The name is kept as given:
    // Named("utf8") reports "utf8".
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

CodePage CodePage::ForAnotherThread() const {
    if (impl_->utf8) // converts without iconv
        return *this;
    return CodePage(std::make_shared<Impl>(impl_->name));
}

const std::string& CodePage::Name() const {
    return impl_->name;
}
bool CodePage::IsUtf8() const {
    return impl_->utf8;
}

bool CodePage::Reads(std::string_view text) const {
    if (impl_->utf8)
        return IsWellFormedUtf8(text);
    // A converter of its own: the shared ones keep state between calls.
    const iconv_t cd = iconv_open("UTF-16LE", impl_->name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char buffer[4096];
    bool valid = true;
    // The output is thrown away. A full buffer (E2BIG) only means another round from where 'in'
    // now stands.
    while (inLeft > 0) {
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1) && errno != E2BIG) {
            valid = false; // an invalid sequence, or one cut off at the end
            break;
        }
    }
    iconv_close(cd);
    return valid;
}

std::u16string CodePage::ToUtf16(std::string_view text) const {
    if (impl_->utf8)
        return Utf8ToUtf16(text);
    const std::string bytes = Convert(impl_->toUtf16, text, text.size() * 2, "\xFD\xFF", 1); // U+FFFD, little-endian
    std::u16string result(bytes.size() / 2, u'\0');
    std::memcpy(result.data(), bytes.data(), result.size() * 2);
    return result;
}

std::string CodePage::ToUtf8(std::string_view text) const {
    if (impl_->utf8)
        return Utf16ToUtf8(Utf8ToUtf16(text));
    if (!impl_->toUtf8)
        impl_->toUtf8 = std::make_unique<Iconv>("UTF-8", impl_->name);
    if (!impl_->toUtf8->Valid())
        return Utf16ToUtf8(ToUtf16(text));
    // UTF-8 holds every character, so what iconv cannot convert is a byte the set cannot read.
    return Convert(*impl_->toUtf8, text, text.size() + text.size() / 2, "\xEF\xBF\xBD", 1); // U+FFFD
}

std::string CodePage::FromUtf16(std::u16string_view text) const {
    if (impl_->utf8)
        return Utf16ToUtf8(text);
    std::string_view raw(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    return Convert(impl_->fromUtf16, raw, raw.size(), "?", 2); // a UTF-16 unit the set lacks
}

} // namespace tw
