#include "search/page/PageAddress.hpp"

#include "search/record/LinkResolve.hpp"

#include "pattern/Pattern.hpp"
#include "text/Error.hpp"
#include "text/PercentEncoding.hpp"
#include "text/Text.hpp"

#include <algorithm>

namespace tw {

PageAddress::PageAddress(const SiteProfile& profile, const CodePage& codePage)
    : PageAddress(codePage.FromUtf16(profile.DataUrl), profile, codePage) {}

PageAddress::PageAddress(std::string address, const SiteProfile& profile, const CodePage& codePage)
    : dataUrl_(std::move(address)), nextUrl_(codePage.FromUtf16(profile.Options.NextUrl)), codePage_(codePage) {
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

std::string FillPlaceholders(std::string_view text, const PlaceholderValues& values,
                             const std::function<std::string(std::string_view)>& place) {
    std::string filled = pattern::ReplaceAll(R"(\[FROMCITY\])", std::string(text), place(values.Departure), false);
    filled = pattern::ReplaceAll(R"(\[DESCITY\])", filled, place(values.Destination), false);
    if (values.Page)
        filled = pattern::ReplaceAll(R"(\[PAGE\])", filled, std::to_string(*values.Page), false);
    if (values.Date)
        filled = pattern::ReplaceAll(R"(\[DATE\])", filled, place(*values.Date), false);
    if (values.Next)
        filled = pattern::ReplaceAll(R"(\[NEXT\])", filled, place(*values.Next), false);
    return filled;
}

std::string PageAddress::Filled(const std::string& address, const PlaceholderValues& values) const {
    return FillPlaceholders(address, values, [this](std::string_view text) { return Placed(text); });
}

std::string PageAddress::Build(std::string_view departure, std::string_view destination, std::optional<long long> page,
                               std::optional<std::string_view> date) const {
    return Filled(dataUrl_, {departure, destination, page, date, std::nullopt});
}

bool PageAddress::ByDate() const {
    return dataUrl_.find("[DATE]") != std::string::npos || nextUrl_.find("[DATE]") != std::string::npos;
}

std::string PageAddress::BuildNext(std::string_view departure, std::string_view destination,
                                   std::optional<long long> page, std::string_view token, std::string_view pageAddress,
                                   std::optional<std::string_view> date) const {
    const std::string_view nextUrl = TrimView(nextUrl_);
    if (nextUrl.empty() || nextUrl == "[NEXT]")
        return ResolveReference(pageAddress, token);
    return ResolveReference(pageAddress, Filled(nextUrl_, {departure, destination, page, date, token}));
}

std::string ResolveReference(std::string_view base, std::string_view reference) {
    if (TrimView(reference).empty()) // the document itself, without its fragment
        return std::string(base.substr(0, std::min(base.find('#'), base.size())));
    return ResolveLink(reference, base);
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
