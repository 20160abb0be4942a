// Arbitrary bytes as a JSON page under UTF-8 and GBK, read into lines and cut into blocks as a
// run with 'json' cuts them. When the JSON library reads the page too, the lines must be the
// library's wherever the program's rules agree with it; every block must be one whole listing.
#include "search/SearchHost.hpp"
#include "search/page/BlockGatherer.hpp"
#include "search/page/JsonLines.hpp"
#include "search/page/LibraryJsonLines.hpp"
#include "text/CodePage.hpp"
#include "text/Error.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const tw::CodePage utf8 = tw::CodePage::Utf8();
    static const tw::CodePage gbk = tw::CodePage::Gbk();
    const std::string body(reinterpret_cast<const char*>(data), size);
    tw::SiteProfile profile;
    profile.StartKey = u"{";
    profile.EndKey = u"}";
    profile.Options.Json = "";
    tw::NullSearchHost host;
    for (const tw::CodePage* cp : {&utf8, &gbk}) {
        const std::string text = tw::DecodeUtf8Body(body, *cp);
        std::string lines;
        try {
            tw::PageFacts facts;
            lines = tw::JsonPageLines(text, "", "", *cp, facts);
        } catch (const tw::Error&) {
            continue;
        }
        // The library writes integers as values (-0 as 0) and rejects lone surrogates and numbers
        // past the double range, where the program keeps what the page holds.
        std::size_t digits = 0, longestDigits = 0;
        for (const char c : text)
            longestDigits = std::max(longestDigits, digits = c >= '0' && c <= '9' ? digits + 1 : 0);
        if (cp->IsUtf8() && text.find("-0") == std::string::npos && text.find("\\u") == std::string::npos &&
            text.find_first_of("eE") == std::string::npos && longestDigits < 300) {
            const std::optional<std::string> reference = tw::reference::LibraryJsonLines(text, "", *cp);
            if (!reference || *reference != lines)
                __builtin_trap();
        }
        std::size_t listings = 0, opened = 0;
        for (std::size_t at = 0; (at = lines.find("{\n", at)) != std::string::npos; ++at)
            opened += at == 0 || lines[at - 1] == '\n';
        tw::BlockGatherer(profile, *cp).Gather(
            lines, host,
            [&](const tw::StringList& block) {
                ++listings;
                if (block.size() < 2 || block.front() != "{" || block.back() != "}")
                    __builtin_trap();
            },
            [](std::size_t) { __builtin_trap(); });
        if (listings == 0 && opened > 0)
            __builtin_trap();
    }
    return 0;
}
