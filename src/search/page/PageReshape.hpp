#pragma once
// The one place where a fetched page is made into the text the block gatherer cuts into lines.
// The steps run in a fixed order, each only when the profile asks for it: the body is decoded
// from its character set into the code page, then a JSON page becomes lines (one block of lines
// per listing). The other page switches are the BlockGatherer's, which reads the text without a
// copy of it: without 'json', 'breaktags' makes every tag begin a line of its own as the lines are
// cut; 'entities' decodes the HTML character references of the lines it puts into blocks, so that
// a decoded reference never makes a line begin or end a block. A profile without these switches
// gets the decoded body and nothing else. Tested by PageReshapeTest.cpp.
#include "search/page/JsonLines.hpp"
#include "search/page/PageFacts.hpp"
#include "search/profile/SiteProfile.hpp"
#include "text/CodePage.hpp"
#include "text/PageCharset.hpp"

#include <string>
#include <string_view>

namespace tw {

class PageReshaper {
public:
    // Throws Error for a page character set the system does not know.
    PageReshaper(const SiteProfile& profile, const CodePage& codePage);
    // 'page', the body as received, becomes the text the gatherer cuts. 'contentType' is the
    // response's "Content-Type" value (empty for a page file).
    PageFacts Reshape(std::string& page, std::string_view contentType) const;

private:
    const SiteOptions& options_;
    CodePage codePage_;
    PageDecoder decoder_;
};

} // namespace tw
