#pragma once
// Where a page names the next page of its listings (the profile's pagenext): a token that the
// profile's nexturl puts into the next page's address. Tested by NextPageTest.cpp.
#include "pattern/Pattern.hpp"
#include "text/CodePage.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tw {

// The value at the dotted 'path' ("next", "data.next_cursor") of the JSON page 'page' (decoded text
// in the code page), as the JSON reader writes it; nullopt when the page holds no such value, when
// it is null or empty, and when the page is no well-formed JSON (the page's own reading says why).
std::optional<std::string> JsonNextToken(std::string_view page, std::string_view path, const CodePage& codePage);

// The pattern form: group 1 of the pattern's first match in a page as read (after its character set
// and the reshaping switches), its character references ("&amp;") decoded.
class NextPagePattern {
public:
    // 'pattern' in the code page; it is compiled at the first search.
    NextPagePattern(std::string_view pattern, const CodePage& codePage);
    // The token in 'page'; nullopt when the pattern does not match or its group 1 is empty. Throws
    // the pattern's Error.
    std::optional<std::string> Find(std::string_view page);

private:
    pattern::Matcher matcher_;
    CodePage codePage_;
};

} // namespace tw
