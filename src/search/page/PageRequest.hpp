#pragma once
// A page request past its address, from the site profile: the profile's own headers ([headers]),
// which must be neither malformed nor one the program sets itself, and the body of a POST
// ([options] postbody and posttype). Tested by PageRequestTest.cpp.
#include "search/page/PageAddress.hpp"
#include "search/profile/SiteProfile.hpp"
#include "text/CodePage.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tw {

// Why the profile header 'name' with 'value' is refused, or empty when it may be sent: a name
// that is no HTTP token, a value with a control byte, or a header the program sets or owns itself
// (with the key that sets it, where there is one). "Content-Type" is the program's only with a
// POST body (posttype sets it).
std::string HeaderProblem(std::string_view name, std::string_view value, const SiteOptions& options);

// "[headers] <name>: <problem>" for the first refused header of 'options', or empty.
std::string RefusedHeaders(const SiteOptions& options);

// The body of a POST page request: the profile's postbody with "[FROMCITY]", "[DESCITY]",
// "[PAGE]", "[NEXT]" and "[DATE]" replaced. The texts put in are taken in the bytes of
// urlcharset's set (else of the code page, as the address takes them) and encoded as the body's
// type needs: JSON string escaping for a posttype that contains "json", percent-encoding for any
// other (a form). The rest of the body is sent as written.
class PageBody {
public:
    PageBody(const SiteProfile& profile, const PageAddress& address, const CodePage& codePage);

    // The body for a page of 'destination'. Without 'page', 'next' or 'date' their placeholder stays
    // as written (as in the address).
    std::string Build(std::string_view departure, std::string_view destination, std::optional<long long> page,
                      std::optional<std::string_view> next = std::nullopt,
                      std::optional<std::string_view> date = std::nullopt) const;

private:
    std::string Placed(std::string_view text) const;
    std::string body_;
    bool json_;
    CodePage codePage_;
    std::optional<CodePage> urlCharset_;
};

// The JSON string form of 'bytes' without its quotes: '"', '\' and control bytes escaped, other
// bytes as they are.
std::string JsonEscaped(std::string_view bytes);

} // namespace tw
