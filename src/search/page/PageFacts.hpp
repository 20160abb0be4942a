#pragma once
// What reading a page found out, for a host that says why a run found nothing.
#include <optional>
#include <string>

namespace tw {

// What reshaping a page found out, for a host that says why a run found nothing.
struct PageFacts {
    std::string DeclaredCharset; // the set the page declares, lower-cased; empty when none
    bool CharsetDiffers = false; // the profile reads the page with a set that is not the declared one
    std::string NoListings;      // for a JSON page that gives no listing, why ("holds no text '...'")
    // With json and pagenext: the token the JSON page names the next page with (NextPage.hpp);
    // nullopt when it names none.
    std::optional<std::string> NextToken;
};

} // namespace tw
