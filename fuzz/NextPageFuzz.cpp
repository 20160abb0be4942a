// Arbitrary bytes as what makes the next page's address: a JSON page and the dotted path of its
// token, a reference resolved against a page's address, and a date box piece with its dateformat.
//
// Input: line 1 is the token's path, the reference and the date piece; line 2 the page's address
// and the dateformat; the rest the JSON page.
#include "search/page/DatePiece.hpp"
#include "search/page/NextPage.hpp"
#include "search/page/PageAddress.hpp"
#include "search/profile/SiteProfile.hpp"
#include "text/CodePage.hpp"
#include "text/Error.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

std::string_view TakeLine(std::string_view& text) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const tw::CodePage utf8 = tw::CodePage::Utf8();
    static const tw::CodePage gbk = tw::CodePage::Gbk();
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const std::string_view first = TakeLine(rest);
    const std::string_view second = TakeLine(rest);

    for (const tw::CodePage* cp : {&utf8, &gbk}) {
        try {
            if (const std::optional<std::string> token = tw::JsonNextToken(rest, first, *cp))
                Check(!token->empty());
        } catch (const tw::Error&) {
        }
    }

    // A resolved address resolves to itself against any base, and the bytes of the reference's
    // query and fragment are kept.
    const std::string resolved = tw::ResolveReference(second, first);
    const std::string base = "http://h.example/a/b?q";
    if (resolved.find(':') != std::string::npos && resolved.find(':') < resolved.find_first_of("/?#"))
        Check(tw::ResolveReference(base, resolved) == tw::ResolveReference(base, tw::ResolveReference(base, resolved)));
    // Against an absolute page address, a reference with a path gives a path without dot segments.
    if (!first.empty() && first.find_first_of(":?#") == std::string_view::npos) {
        const std::string address = tw::ResolveReference(base, first);
        std::string_view path = std::string_view(address).substr(5); // past "http:"
        if (path.starts_with("//"))
            path.remove_prefix(std::min(path.find('/', 2), path.size()));
        const std::string slashed = std::string(path) + "/";
        Check(slashed.find("/./") == std::string::npos && slashed.find("/../") == std::string::npos);
    }
    if (const std::size_t hash = first.find('#'); hash != std::string_view::npos)
        Check(resolved.ends_with(first.substr(hash)));

    // The token put into the next page's address, as typed and percent-encoded in GBK.
    for (const char* urlCharset : {"", "gbk"}) {
        tw::SiteProfile profile;
        profile.DataUrl = u"http://h.example/s?to=[DESCITY]&p=[PAGE]";
        profile.Options.NextUrl = u"/s?to=[DESCITY]&cursor=[NEXT]&d=[DATE]";
        profile.Options.UrlCharset = urlCharset;
        const tw::PageAddress address(profile, utf8);
        const std::string next = address.BuildNext("北京", "上海", 2, first, second, second);
        Check(next.find("[NEXT]") == std::string::npos || first.find("[NEXT]") != std::string_view::npos ||
              second.find("[NEXT]") != std::string_view::npos);
        (void)address.BuildNext("北京", "上海", std::nullopt, second, "http://h.example/a/b");
    }

    for (const tw::CalendarDay& today : {tw::CalendarDay{2027, 1, 4}, tw::CalendarDay{2028, 12, 31},
                                         tw::CalendarDay{9999, 12, 31}, tw::CalendarDay{2028, 2, 29}})
        (void)tw::FormatDatePiece(first, second, today);
    return 0;
}
