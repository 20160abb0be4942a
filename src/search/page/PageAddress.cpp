#include "search/page/PageAddress.hpp"

#include "pattern/Pattern.hpp"
#include "text/Error.hpp"
#include "text/PercentEncoding.hpp"
#include "text/Text.hpp"

#include <algorithm>

namespace tw {

PageAddress::PageAddress(const SiteProfile& profile, const CodePage& codePage)
    : dataUrl_(codePage.FromUtf16(profile.DataUrl)), nextUrl_(codePage.FromUtf16(profile.Options.NextUrl)),
      codePage_(codePage) {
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

std::string PageAddress::Filled(const std::string& address, std::string_view departure, std::string_view destination,
                                std::optional<long long> page, std::optional<std::string_view> date) const {
    // The departure goes in first: unencoded, a "[DESCITY]" in it is replaced by the destination as well.
    std::string filled = pattern::ReplaceAll(R"(\[FROMCITY\])", address, Placed(departure), false);
    filled = pattern::ReplaceAll(R"(\[DESCITY\])", filled, Placed(destination), false);
    if (page)
        filled = pattern::ReplaceAll(R"(\[PAGE\])", filled, std::to_string(*page), false);
    if (date)
        filled = pattern::ReplaceAll(R"(\[DATE\])", filled, Placed(*date), false);
    return filled;
}

std::string PageAddress::Build(std::string_view departure, std::string_view destination, std::optional<long long> page,
                               std::optional<std::string_view> date) const {
    return Filled(dataUrl_, departure, destination, page, date);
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
    return ResolveReference(
        pageAddress,
        pattern::ReplaceAll(R"(\[NEXT\])", Filled(nextUrl_, departure, destination, page, date), Placed(token), false));
}

namespace {

// The five parts of a URI reference (RFC 3986, appendix B); a part that is absent is nullopt.
struct ReferenceParts {
    std::optional<std::string_view> Scheme, Authority, Query, Fragment;
    std::string_view Path;
};

ReferenceParts SplitReference(std::string_view text) {
    ReferenceParts parts;
    if (const std::size_t colon = text.find_first_of(":/?#");
        colon != std::string_view::npos && colon > 0 && text[colon] == ':') {
        parts.Scheme = text.substr(0, colon);
        text.remove_prefix(colon + 1);
    }
    if (text.substr(0, 2) == "//") {
        text.remove_prefix(2);
        const std::size_t end = std::min(text.find_first_of("/?#"), text.size());
        parts.Authority = text.substr(0, end);
        text.remove_prefix(end);
    }
    const std::size_t pathEnd = std::min(text.find_first_of("?#"), text.size());
    parts.Path = text.substr(0, pathEnd);
    text.remove_prefix(pathEnd);
    if (!text.empty() && text.front() == '?') {
        const std::size_t end = std::min(text.find('#'), text.size());
        parts.Query = text.substr(1, end - 1);
        text.remove_prefix(end);
    }
    if (!text.empty() && text.front() == '#')
        parts.Fragment = text.substr(1);
    return parts;
}

// RFC 3986 section 5.2.4.
std::string RemoveDotSegments(std::string_view input) {
    std::string output;
    const auto dropLastSegment = [&] {
        const std::size_t slash = output.rfind('/');
        output.erase(slash == std::string::npos ? 0 : slash);
    };
    std::string rest(input); // "/.." at the end becomes "/", so the rest is held as a text of its own
    std::string_view in = rest;
    while (!in.empty()) {
        if (in.substr(0, 3) == "../") {
            in.remove_prefix(3);
        } else if (in.substr(0, 2) == "./") {
            in.remove_prefix(2);
        } else if (in.substr(0, 3) == "/./") {
            in.remove_prefix(2);
        } else if (in == "/.") {
            in = "/";
        } else if (in.substr(0, 4) == "/../") {
            in.remove_prefix(3);
            dropLastSegment();
        } else if (in == "/..") {
            in = "/";
            dropLastSegment();
        } else if (in == "." || in == "..") {
            in = {};
        } else {
            const std::size_t end = std::min(in.find('/', 1), in.size());
            output.append(in.substr(0, end));
            in.remove_prefix(end);
        }
    }
    return output;
}

} // namespace

std::string ResolveReference(std::string_view base, std::string_view reference) {
    const ReferenceParts b = SplitReference(base), r = SplitReference(reference);
    std::optional<std::string_view> scheme = b.Scheme, authority, query;
    std::string path;
    if (r.Scheme) {
        scheme = r.Scheme;
        authority = r.Authority;
        path = RemoveDotSegments(r.Path);
        query = r.Query;
    } else if (r.Authority) {
        authority = r.Authority;
        path = RemoveDotSegments(r.Path);
        query = r.Query;
    } else {
        authority = b.Authority;
        if (r.Path.empty()) {
            path = b.Path;
            query = r.Query ? r.Query : b.Query;
        } else {
            if (r.Path.front() == '/') {
                path = RemoveDotSegments(r.Path);
            } else if (b.Authority && b.Path.empty()) {
                std::string rooted(1, '/'); // (no literal before a temporary: GCC's false restrict warning)
                rooted += r.Path;
                path = RemoveDotSegments(rooted);
            } else {
                const std::size_t slash = b.Path.rfind('/');
                const std::string merged(slash == std::string_view::npos ? std::string_view()
                                                                         : b.Path.substr(0, slash + 1));
                path = RemoveDotSegments(merged + std::string(r.Path));
            }
            query = r.Query;
        }
    }
    std::string address;
    if (scheme)
        address.append(*scheme).append(":");
    if (authority)
        address.append("//").append(*authority);
    address += path;
    if (query)
        address.append("?").append(*query);
    if (r.Fragment)
        address.append("#").append(*r.Fragment);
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
