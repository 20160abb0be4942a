#include "text/TextFile.hpp"

namespace tw {

std::string ReadFileBytes(const std::filesystem::path& path, std::size_t maxBytes) {
    std::string bytes;
    ReadFileBytes(path, bytes, maxBytes);
    return bytes;
}

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

} // namespace

std::string DecodeLocalText(std::string bytes, const CodePage& codePage) {
    if (std::string_view(bytes).starts_with(kUtf8Bom)) {
        bytes.erase(0, kUtf8Bom.size());
        return codePage.IsUtf8() ? bytes : codePage.FromUtf16(Utf8ToUtf16(bytes));
    }
    if (codePage.Reads(bytes))
        return bytes;
    const CodePage gb18030 = CodePage::Named("GB18030");
    if (!gb18030.Reads(bytes))
        return bytes;
    // Converted only where the code page holds every character: a text written back must come
    // back the same when it is read again.
    const std::u16string text = gb18030.ToUtf16(bytes);
    std::string converted = codePage.FromUtf16(text);
    return codePage.ToUtf16(converted) == text ? converted : bytes;
}

} // namespace tw
