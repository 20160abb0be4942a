/*
 * Runs page requests through a shared HTTP client, letting the host's events through during the
 * wait and turning a stopped fetch into RunStopped. Fetch is FetchInto with a fresh string.
 */
#include "search/HttpFetcher.hpp"

#include "search/SearchRun.hpp"

namespace tw {

HttpFetcher::HttpFetcher(net::HttpClient& client, SearchHost& host, const SiteOptions& options)
    : client_(client), host_(host), options_{options.Https != 0, options.UserAgent} {}

std::string HttpFetcher::Fetch(const std::string& address) {
    std::string body;
    FetchInto(address, body);
    return body;
}

void HttpFetcher::FetchInto(const std::string& address, std::string& body) {
    client_.SetOptions(options_);
    try {
        // The callback hands the host's answer to the client; errors other than FetchStopped pass
        // through unchanged.
        body = client_.Get(address, [this] { return host_.ProcessEvents(); });
    } catch (const net::FetchStopped&) {
        throw RunStopped();
    }
}

std::string HttpFetcher::LastContentType() const {
    return client_.LastContentType();
}

} // namespace tw
