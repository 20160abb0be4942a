#include "text/TextFile.hpp"

namespace tw {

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
    return gb18030.Reads(bytes) ? codePage.FromUtf16(gb18030.ToUtf16(bytes)) : bytes;
}

} // namespace tw
