#include "search/page/PageRequest.hpp"
#include "text/Text.hpp"

#include "net/Request.hpp"
#include "text/PercentEncoding.hpp"

#include <array>
#include <utility>

namespace tw {
namespace {

// The headers the program sets or owns itself, and the key that sets each, where there is one.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kOwnHeaders{{
    {"Host", ""},
    {"Content-Length", ""},
    {"Transfer-Encoding", ""},
    {"Connection", ""},
    {"Cookie", "the site's own cookies are sent; [options] warmup fetches the page that sets them"},
    {"User-Agent", "use [options] useragent"},
    {"Accept-Encoding", "use [options] compress"},
    {"If-None-Match", "use [options] conditional"},
    {"If-Modified-Since", "use [options] conditional"},
    {"Proxy-Authorization", "use [options] proxy=http://USER:PASSWORD@HOST:PORT"},
}};

} // namespace

std::string HeaderProblem(std::string_view name, std::string_view value, const SiteOptions& options) {
    if (!net::IsHeaderName(name))
        return "'" + std::string(name) + "' is no header name (letters, digits and !#$%&'*+-.^_`|~ only)";
    if (!net::IsHeaderValue(value))
        return "the value holds a control character";
    for (const auto& [own, key] : kOwnHeaders)
        if (SameAsciiCaseless(name, own))
            return "the program sets this header itself" +
                   (key.empty() ? std::string() : " (" + std::string(key) + ")");
    if (SameAsciiCaseless(name, "Content-Type") && !options.PostBody.empty())
        return "the program sets this header itself for the POST body (use [options] posttype)";
    return {};
}

std::string RefusedHeaders(const SiteOptions& options) {
    for (const auto& [name, value] : options.Headers)
        if (const std::string problem = HeaderProblem(name, value, options); !problem.empty())
            return "[headers] " + name + ": " + problem;
    return {};
}

std::string JsonEscaped(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += c;
        }
    }
    return out;
}

PageBody::PageBody(const SiteProfile& profile, const PageAddress& address, const CodePage& codePage)
    : body_(profile.Options.PostBody), json_(ContainsAsciiCaseless(profile.Options.PostType, "json")),
      codePage_(codePage), urlCharset_(address.UrlCharset()) {}

std::string PageBody::Placed(std::string_view text) const {
    const std::string bytes = urlCharset_ ? urlCharset_->FromUtf16(codePage_.ToUtf16(text)) : std::string(text);
    return json_ ? JsonEscaped(bytes) : PercentEncode(bytes);
}

std::string PageBody::Build(std::string_view departure, std::string_view destination, std::optional<long long> page,
                            std::optional<std::string_view> next, std::optional<std::string_view> date) const {
    return FillPlaceholders(body_, {departure, destination, page, date, next},
                            [this](std::string_view text) { return Placed(text); });
}

} // namespace tw
