// Arbitrary bytes as a listing page body, decoded under UTF-8 and GBK and cut into blocks.
// Decoding under UTF-8 must give well-formed UTF-8.
//
// Input: byte 0 holds the page switches (bit 0 entities, bit 1 breaktags, bit 2 json, bit 3
// endatstart) and in bits 4-6 the pair of keys taken from kKeys; the rest is the page. With json the
// page is first read into lines as a run reads it. The page is also read as under pagecharset=auto,
// through the charset the page itself declares, or with bit 7 set the charset its first line names
// as a Content-Type value.
#include "search/SearchHost.hpp"
#include "search/SearchRun.hpp"
#include "search/page/BlockGatherer.hpp"
#include "search/page/JsonLines.hpp"
#include "text/CodePage.hpp"
#include "text/Error.hpp"
#include "text/PageCharset.hpp"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

namespace {

struct Keys {
    const char16_t* Start;
    const char16_t* End;
};
constexpr Keys kKeys[] = {{u"<a", u"车"}, {u"&amp;", u";"}, {u"<li", u"</li>"}, {u"x", u"x"},
                          {u"{", u"}"},   {u"", u"<"},      {u"&#", u"&"},      {u"<", u""}};

void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const tw::CodePage utf8 = tw::CodePage::Utf8();
    static const tw::CodePage gbk = tw::CodePage::Gbk();
    if (size < 1)
        return 0;
    const std::uint8_t switches = data[0];
    const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    tw::SiteProfile profile;
    const Keys& keys = kKeys[(switches >> 4) % std::size(kKeys)];
    profile.StartKey = keys.Start;
    profile.EndKey = keys.End;
    profile.Options.Entities = switches & 1;
    profile.Options.BreakTags = (switches >> 1) & 1;
    if (switches & 4)
        profile.Options.Json = "";
    profile.Options.EndAtStart = (switches >> 3) & 1;
    tw::NullSearchHost host;
    for (const tw::CodePage* cp : {&utf8, &gbk}) {
        std::string text = tw::DecodeUtf8Body(body, *cp);
        // Under UTF-8 the decoded page is always well-formed, and the same as the round trip.
        if (cp->IsUtf8())
            Check(tw::IsWellFormedUtf8(text) && text == tw::Utf16ToUtf8(tw::Utf8ToUtf16(body)));
        // The charset the page declares is a lower-case label, and the page reads through it.
        const std::string_view contentType =
            switches & 0x80 ? std::string_view(body).substr(0, body.find('\n')) : std::string_view();
        const std::string declared = tw::DeclaredCharset(contentType, body);
        for (const char c : declared)
            Check(!(c >= 'A' && c <= 'Z'));
        const std::string decoded = tw::PageDecoder("auto", *cp).Decode(body, contentType);
        if (cp->IsUtf8())
            Check(tw::IsWellFormedUtf8(decoded));
        if (profile.Options.Json) {
            try {
                tw::PageFacts facts;
                text = tw::JsonPageLines(text, "", "", *cp, facts);
            } catch (const tw::Error&) {
            }
        }
        std::vector<tw::StringList> blocks;
        tw::BlockGatherer(profile, *cp).Gather(text, host, [&](const tw::StringList& block) {
            Check(!block.empty());
            for (const std::string& line : block)
                Check(line.find('\n') == std::string::npos && (!cp->IsUtf8() || tw::IsWellFormedUtf8(line)));
            blocks.push_back(block);
        });
        // breaktags cuts the page as a line break before every "<" inside a line would.
        if (profile.Options.BreakTags && !profile.Options.Json) {
            std::string broken;
            for (std::size_t i = 0; i < text.size(); ++i) {
                if (text[i] == '<' && i > 0 && text[i - 1] != '\n' && text[i - 1] != '\r')
                    broken += '\n';
                broken += text[i];
            }
            tw::SiteProfile plain = profile;
            plain.Options.BreakTags = 0;
            std::vector<tw::StringList> plainBlocks;
            tw::BlockGatherer(plain, *cp).Gather(broken, host, [&](const tw::StringList& block) {
                plainBlocks.push_back(block);
            });
            Check(plainBlocks == blocks);
        }
    }
    return 0;
}
