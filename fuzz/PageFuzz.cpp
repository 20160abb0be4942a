// Arbitrary bytes as a listing page body, decoded under UTF-8 and GBK and cut into blocks.
// Decoding under UTF-8 must give well-formed UTF-8.
#include "search/SearchHost.hpp"
#include "search/SearchRun.hpp"
#include "search/page/BlockGatherer.hpp"
#include "text/CodePage.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const tw::CodePage utf8 = tw::CodePage::Utf8();
    static const tw::CodePage gbk = tw::CodePage::Gbk();
    const std::string body(reinterpret_cast<const char*>(data), size);
    tw::SiteProfile profile;
    profile.StartKey = u"<a";
    profile.EndKey = u"车";
    tw::NullSearchHost host;
    for (const tw::CodePage* cp : {&utf8, &gbk}) {
        const std::string text = tw::DecodeUtf8Body(body, *cp);
        // Under UTF-8 the decoded page is always well-formed, and the same as the round trip.
        if (cp->IsUtf8() && (!tw::IsWellFormedUtf8(text) || text != tw::Utf16ToUtf8(tw::Utf8ToUtf16(body))))
            __builtin_trap();
        tw::BlockGatherer(profile, *cp).Gather(text, host, [](const tw::StringList& block) {
            if (block.empty())
                __builtin_trap();
        });
    }
    return 0;
}
