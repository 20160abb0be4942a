#include "search/HttpFetcher.hpp"

#include "search/SearchRun.hpp"

namespace tw {

HttpFetcher::HttpFetcher(net::HttpClient& client, SearchHost& host) : client_(client), host_(host) {}

std::string HttpFetcher::Fetch(const std::string& address) {
    try {
        return client_.Get(address, [this] { return host_.ProcessEvents(); });
    } catch (const net::FetchStopped&) {
        throw RunStopped();
    }
}

} // namespace tw
