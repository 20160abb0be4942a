#include "search/page/PageReshape.hpp"

#include "search/page/CharsetNames.hpp"
#include "search/page/JsonLines.hpp"
#include "search/page/NextPage.hpp"

namespace tw {

PageReshaper::PageReshaper(const SiteProfile& profile, const CodePage& codePage)
    : options_(profile.Options), codePage_(codePage), decoder_(profile.Options.PageCharset, codePage) {}

PageFacts PageReshaper::Reshape(std::string& page, std::string_view contentType) const {
    PageFacts facts;
    facts.DeclaredCharset = DeclaredCharset(contentType, page);
    facts.CharsetDiffers =
        !facts.DeclaredCharset.empty() && !ReadsDeclared(options_.PageCharset, facts.DeclaredCharset);
    PageDecoder::Reading reading;
    page = decoder_.Decode(std::move(page), contentType, reading);
    if (options_.Json && !options_.PageNext.empty())
        facts.NextToken = JsonNextToken(page, codePage_.FromUtf16(options_.PageNext), codePage_);
    if (options_.Json) {
        // A JSON error names its place in the page's bytes, as the site sent them.
        PageOffsetOf pageOffset;
        if (!reading.Identity() || !codePage_.IsUtf8())
            pageOffset = [&](std::string_view prefix) { return decoder_.PageBytes(prefix, reading); };
        MakeJsonLines(page, *options_.Json, options_.JsonStart, codePage_, facts, pageOffset);
    }
    return facts;
}

} // namespace tw
