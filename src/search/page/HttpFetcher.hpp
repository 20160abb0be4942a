#pragma once
// The page request of a search run, served by the HTTP client. While the client waits on the
// network it lets the host's events through; a host that asks to stop ends the fetch, and the run
// stops with RunStopped. The site profile's [options] (https, useragent, compress, conditional,
// proxy) go to the client (the proxy stays with it for the pushes too), which decodes compressed pages (also those a
// site compresses unasked, which LastCompressedUnasked tells) and keeps the pages for conditional requests, so the run
// always reads a decoded page.
#include "net/HttpClient.hpp"
#include "search/SearchHost.hpp"
#include "search/profile/SiteProfile.hpp"

namespace tw {

// 'client' and 'host' must outlive the fetcher. The page is received straight into the run's page
// buffer, whose storage the client reuses.
class HttpFetcher : public PageFetcher {
public:
    // 'pageBuffer', when given, is the page buffer instead of the fetcher's own: a window that makes
    // a fetcher for every run keeps one buffer from run to run. It must outlive the fetcher.
    HttpFetcher(net::HttpClient& client, SearchHost& host, const SiteOptions& options = {},
                std::string* pageBuffer = nullptr);
    // The page body; throws the client's Error, or RunStopped when the host asked to stop.
    std::string Fetch(const std::string& address) override;
    void FetchInto(const std::string& address, std::string& body) override;
    std::string LastContentType() const override;
    bool LastCompressedUnasked() const override;
    // The client's last address, after its redirects.
    std::string FinalAddress(const std::string& asked) const override;
    std::string& PageBuffer() override;

private:
    net::HttpClient& client_;
    SearchHost& host_;
    net::ClientOptions options_;
    std::string proxy_;
    std::string* pageBuffer_;
};

} // namespace tw
