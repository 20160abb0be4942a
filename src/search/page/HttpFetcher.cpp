#include "search/page/HttpFetcher.hpp"

#include "search/SearchRun.hpp"

namespace tw {

HttpFetcher::HttpFetcher(net::HttpClient& client, SearchHost& host, const SiteOptions& options, std::string* pageBuffer)
    : client_(client),
      host_(host), options_{options.Https != 0, options.UserAgent, options.Compress != 0, options.Conditional != 0},
      proxy_(options.Proxy), pageBuffer_(pageBuffer) {}

std::string& HttpFetcher::PageBuffer() {
    return pageBuffer_ ? *pageBuffer_ : PageFetcher::PageBuffer();
}

std::string HttpFetcher::Fetch(const std::string& address) {
    std::string body;
    FetchInto(address, body);
    return body;
}

void HttpFetcher::FetchInto(const std::string& address, std::string& body) {
    client_.SetOptions(options_);
    client_.SetProxy(proxy_);
    try {
        client_.Get(address, body, [this] { return host_.ProcessEvents(); });
    } catch (const net::FetchStopped&) {
        throw RunStopped();
    }
}

std::string HttpFetcher::LastContentType() const {
    return client_.LastContentType();
}

bool HttpFetcher::LastCompressedUnasked() const {
    return client_.LastCompressedUnasked();
}

std::string HttpFetcher::FinalAddress(const std::string& asked) const {
    std::string address = client_.LastAddress();
    return address.empty() ? asked : address;
}

} // namespace tw
