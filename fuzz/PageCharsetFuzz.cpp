// Arbitrary bytes as a page in a named character set, repeated until the page is longer than the
// pieces a large page is decoded in, so that the pieces end in every kind of place. The page read
// in pieces must be the page converted whole, into UTF-8 and into GBK alike.
//
// Input: byte 0 picks the set from kSets and, in bits 4-7, how many bytes of the page are a line
// of their own (a line break put after them); the rest is the page's bytes.
#include "text/CodePage.hpp"
#include "text/Error.hpp"
#include "text/PageCharset.hpp"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr const char* kSets[] = {"gbk", "gb18030", "big5", "shift_jis", "euc-kr", "windows-1252", "utf-16le", "euc-jp"};
constexpr std::size_t kPageBytes = (1 << 16) + 1024; // past the first of the decoder's pieces

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const tw::CodePage utf8 = tw::CodePage::Utf8();
    static const tw::CodePage gbk = tw::CodePage::Gbk();
    if (size < 2)
        return 0;
    const char* const setName = kSets[(data[0] & 0x0F) % std::size(kSets)];
    const std::size_t lineBytes = data[0] >> 4;
    std::string unit(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (lineBytes > 0 && lineBytes < unit.size())
        unit.insert(lineBytes, 1, '\n');
    std::string page;
    page.reserve(kPageBytes + unit.size());
    while (page.size() < kPageBytes)
        page += unit;
    static const std::vector<tw::CodePage> sets = [] {
        std::vector<tw::CodePage> named;
        for (const char* name : kSets)
            named.push_back(tw::CodePage::Named(name));
        return named;
    }();
    const tw::CodePage& set = sets[(data[0] & 0x0F) % std::size(kSets)];
    const std::u16string whole = set.ToUtf16(page);
    for (const tw::CodePage* cp : {&utf8, &gbk}) {
        const std::string decoded = tw::PageDecoder(setName, *cp).Decode(page, "");
        if (decoded != cp->FromUtf16(whole))
            __builtin_trap();
    }
    return 0;
}
