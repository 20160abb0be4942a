#include "search/page/PageAddress.hpp"

#include "pattern/Pattern.hpp"
#include "text/Error.hpp"
#include "text/PercentEncoding.hpp"

namespace tw {

PageAddress::PageAddress(const SiteProfile& profile, const CodePage& codePage)
    : PageAddress(codePage.FromUtf16(profile.DataUrl), profile, codePage) {}

PageAddress::PageAddress(std::string address, const SiteProfile& profile, const CodePage& codePage)
    : dataUrl_(std::move(address)), codePage_(codePage) {
    const std::string& charset = profile.Options.UrlCharset;
    if (charset.empty())
        return;
    try {
        urlCharset_ = CodePage::Named(charset);
    } catch (const Error&) {
        throw Error("Unknown URL character set: '" + charset + "'");
    }
}

std::string PageAddress::Placed(std::string_view text) const {
    if (!urlCharset_)
        return std::string(text);
    return PercentEncode(urlCharset_->FromUtf16(codePage_.ToUtf16(text)));
}

std::string PageAddress::Build(std::string_view departure, std::string_view destination,
                               std::optional<long long> page) const {
    // The departure goes in first: unencoded, a "[DESCITY]" in it is replaced by the destination as well.
    std::string address = pattern::ReplaceAll(R"(\[FROMCITY\])", dataUrl_, Placed(departure), false);
    address = pattern::ReplaceAll(R"(\[DESCITY\])", address, Placed(destination), false);
    if (page)
        address = pattern::ReplaceAll(R"(\[PAGE\])", address, std::to_string(*page), false);
    return address;
}

long long PageNumber(const SiteOptions& options, int index) {
    return options.PageFirst + static_cast<long long>(index) * options.PageStep;
}

int PagesPerDestination(const SiteOptions& options) {
    return options.Pages > 0 ? options.Pages : 1;
}

std::string BuildPageAddress(const SiteProfile& profile, std::string_view departure, std::string_view destination,
                             const CodePage& codePage) {
    return PageAddress(profile, codePage).Build(departure, destination);
}

} // namespace tw
