#include "search/page/NextPage.hpp"

#include "search/page/CharacterReferences.hpp"
#include "search/page/JsonLines.hpp"
#include "search/page/PageFacts.hpp"
#include "text/Error.hpp"
#include "text/Text.hpp"

namespace tw {

namespace {

// Whether a comma stands outside every string, array and object of 'page' (UTF-8): the page is then
// more than one JSON value, which the array made around it below would read as its elements.
bool CommaBetweenValues(std::string_view page) {
    std::size_t depth = 0;
    for (std::size_t i = 0; i < page.size(); ++i) {
        const char c = page[i];
        if (c == '"') {
            for (++i; i < page.size() && page[i] != '"'; ++i)
                i += page[i] == '\\';
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        } else if (c == ',' && depth == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

std::optional<std::string> JsonNextToken(std::string_view page, std::string_view path, const CodePage& codePage) {
    // Looked for in UTF-8, where no byte of a character is a quote or a backslash.
    if (CommaBetweenValues(codePage.IsUtf8() ? page : Utf16ToUtf8(codePage.ToUtf16(page))))
        return std::nullopt;
    // The page made the one element of an array, so that the reader writes all of its values as
    // lines "key.inner=value", whose keys are the dotted paths.
    std::string wrapped;
    wrapped.reserve(page.size() + 2);
    wrapped.append("[").append(page).append("]");
    PageFacts facts;
    try {
        wrapped = JsonPageLines(wrapped, "", "", codePage, facts);
    } catch (const Error&) {
        return std::nullopt;
    }
    std::optional<std::string> token;
    ForEachLine(wrapped, [&](std::string_view line) {
        if (!token && line.size() > path.size() && line.substr(0, path.size()) == path && line[path.size()] == '=')
            token = std::string(line.substr(path.size() + 1));
    });
    if (token && (token->empty() || *token == "null"))
        return std::nullopt;
    return token;
}

NextPagePattern::NextPagePattern(std::string_view pattern, const CodePage& codePage) : codePage_(codePage) {
    matcher_.SetExpression(pattern);
}

std::optional<std::string> NextPagePattern::Find(std::string_view page) {
    if (!matcher_.Exec(page) || matcher_.Match(1).empty())
        return std::nullopt;
    return DecodeCharacterReferences(matcher_.Match(1), codePage_);
}

} // namespace tw
