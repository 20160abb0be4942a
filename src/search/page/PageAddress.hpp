#pragma once
// The address of a destination's listing page, made from the profile's dataurl: "[FROMCITY]",
// "[DESCITY]" and, for sites that spread their listings over pages, "[PAGE]" replaced; a later
// page that the page before named (pagenext) from the profile's nexturl with "[NEXT]" too. With the
// profile's 'urlcharset' the texts put in are percent-encoded from their bytes in that character
// set; without it they go in as they stand. Tested by SearchRunTest.cpp.
#include "search/profile/SiteProfile.hpp"
#include "text/CodePage.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

// The values of the placeholders of a profile's texts (dataurl, nexturl, warmup, postbody); one that
// is not given leaves its placeholder as written.
struct PlaceholderValues {
    std::string_view Departure;           // [FROMCITY]
    std::string_view Destination;         // [DESCITY]
    std::optional<long long> Page;        // [PAGE]
    std::optional<std::string_view> Date; // [DATE]
    std::optional<std::string_view> Next; // [NEXT]
};

// 'text' with every placeholder replaced, its texts put in as 'place' writes them (the number of
// [PAGE] as it is), in this order: [FROMCITY] first (so that a "[DESCITY]" in the departure is
// replaced too), [DESCITY], [PAGE], [DATE], and [NEXT] last (a token is never read for placeholders).
std::string FillPlaceholders(std::string_view text, const PlaceholderValues& values,
                             const std::function<std::string(std::string_view)>& place);

class PageAddress {
public:
    // Throws Error "Unknown URL character set: '<urlcharset>'" for a set the system does not know.
    PageAddress(const SiteProfile& profile, const CodePage& codePage);
    // The same for another address with dataurl's placeholders ('address' in the code page): the
    // warm-up page's.
    PageAddress(std::string address, const SiteProfile& profile, const CodePage& codePage);

    // The address with every "[FROMCITY]" replaced by 'departure', then every "[DESCITY]" by
    // 'destination', then, when 'page' is given, every "[PAGE]" by its number (without one "[PAGE]"
    // stays as written).
    // With 'date', every "[DATE]" is replaced by it too, encoded as the other texts are (without it
    // "[DATE]" stays as written).
    std::string Build(std::string_view departure, std::string_view destination,
                      std::optional<long long> page = std::nullopt,
                      std::optional<std::string_view> date = std::nullopt) const;
    // The address of the page after the one at 'pageAddress', which named 'token' as the next page
    // (the profile's pagenext): the profile's nexturl with its placeholders put in as Build puts
    // them and then every "[NEXT]" replaced by 'token', encoded as the other texts are; a nexturl
    // that is "[NEXT]" alone (or empty) is the token as it stands. Either is an address, absolute or
    // relative, resolved against 'pageAddress' (ResolveReference).
    std::string BuildNext(std::string_view departure, std::string_view destination, std::optional<long long> page,
                          std::string_view token, std::string_view pageAddress,
                          std::optional<std::string_view> date = std::nullopt) const;
    // Whether dataurl or nexturl holds "[DATE]": the site searches by date, one page per date piece.
    bool ByDate() const;

    // The profile's urlcharset; none without one.
    const std::optional<CodePage>& UrlCharset() const { return urlCharset_; }

private:
    // 'text' (in the code page) as it goes into the address.
    std::string Placed(std::string_view text) const;
    std::string Filled(const std::string& address, const PlaceholderValues& values) const;
    std::string dataUrl_;
    std::string nextUrl_;
    CodePage codePage_;
    std::optional<CodePage> urlCharset_;
};

// The number put in for "[PAGE]" on the page at 'index' (0 for the first) of a destination.
long long PageNumber(const SiteOptions& options, int index);

// The pages fetched for each destination: the profile's 'pages', or one page when it is off.
int PagesPerDestination(const SiteOptions& options);

// 'reference' resolved against the absolute address 'base' as RFC 3986 (section 5.2) resolves a
// URI reference (ResolveLink, search/record/LinkResolve.hpp), the empty reference naming the
// base itself. Bytes are kept as they are.
std::string ResolveReference(std::string_view base, std::string_view reference);

// The page address: DataUrl with every "[FROMCITY]" replaced by 'departure', then every
// "[DESCITY]" by 'destination' (PageAddress::Build without a page number).
std::string BuildPageAddress(const SiteProfile& profile, std::string_view departure, std::string_view destination,
                             const CodePage& codePage);

} // namespace tw
