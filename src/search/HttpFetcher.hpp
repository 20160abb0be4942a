#pragma once
// The page request of a search run, served by the HTTP client. While the client waits on the
// network it lets the host's events through; a host that asks to stop ends the fetch, and the run
// stops with RunStopped. The site profile's [options] (https, useragent) go to the client.
#include "net/HttpClient.hpp"
#include "search/SearchHost.hpp"
#include "search/SiteProfile.hpp"

namespace tw {

// 'client' and 'host' must outlive the fetcher.
class HttpFetcher : public PageFetcher {
public:
    HttpFetcher(net::HttpClient& client, SearchHost& host, const SiteOptions& options = {});
    // The page body; throws the client's Error, or RunStopped when the host asked to stop.
    std::string Fetch(const std::string& address) override;
    void FetchInto(const std::string& address, std::string& body) override;
    std::string LastContentType() const override;

private:
    net::HttpClient& client_;
    SearchHost& host_;
    net::ClientOptions options_;
};

} // namespace tw
