#pragma once
// The page request of a search run, served by the HTTP client. While the client waits on the
// network it lets the host's events through; a host that asks to stop ends the fetch, and the run
// stops with RunStopped. The site profile's [options] (https, useragent, compress, conditional,
// proxy) go to the client (the proxy stays with it for the pushes too), which decodes compressed pages (also those a
// site compresses unasked, which LastCompressedUnasked tells) and keeps the pages for conditional requests, so the run
// always reads a decoded page.
//
// The profile's request details (PageRequest.hpp): its [headers] go with every page request and
// warm-up (a refused one fails every fetch with "[headers] NAME: why", before anything is sent);
// with any of [headers], warmup and postbody, an error status's message has the site's own words;
// a request with a POST body is a POST of posttype. A warm-up page is fetched (a GET, redirects
// followed, its body dropped, its cookies kept by the client as every cookie is) before the first
// page request that names it, unless this fetcher (or the window's earlier fetchers, through
// 'warmedUp') fetched that address already; and when a page answers 401 or 403, the warm-up page
// is fetched again and the page asked for once more (not when the warm-up came just before the
// page: the site refused it with fresh cookies). A warm-up that fails ends the fetch with
// "The warm-up page ADDRESS failed: " and its error.
#include "net/HttpClient.hpp"
#include "search/SearchHost.hpp"
#include "search/profile/SiteProfile.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace tw {

// 'client' and 'host' must outlive the fetcher. The page is received straight into the run's page
// buffer, whose storage the client reuses.
class HttpFetcher : public PageFetcher {
public:
    // 'pageBuffer', when given, is the page buffer instead of the fetcher's own: a window that makes
    // a fetcher for every run keeps one buffer from run to run. 'warmedUp', when given, is where the
    // address of the warm-up page last fetched with 'client' is kept, for the same reason. Both
    // must outlive the fetcher.
    HttpFetcher(net::HttpClient& client, SearchHost& host, const SiteOptions& options = {},
                std::string* pageBuffer = nullptr, std::string* warmedUp = nullptr);
    // The page body; throws the client's Error, or RunStopped when the host asked to stop.
    std::string Fetch(const std::string& address) override;
    void FetchInto(const std::string& address, std::string& body) override;
    void FetchPage(const PageRequest& request, std::string& body) override;
    std::string LastContentType() const override;
    bool LastCompressedUnasked() const override;
    // The client's last address, after its redirects.
    std::string FinalAddress(const std::string& asked) const override;
    std::string& PageBuffer() override;

private:
    // The page of 'request' (without its warm-up) into 'body'.
    void Send(const PageRequest& request, std::string& body);
    // The warm-up page at 'address', received into 'room' (whose bytes it replaces).
    void WarmUp(std::string_view address, std::string& room);
    net::WaitHook Hook();

    net::HttpClient& client_;
    SearchHost& host_;
    net::ClientOptions options_;
    net::PageDetails details_;
    std::string refusedHeaders_; // why the profile's headers are refused; empty: they are not
    std::string postType_;
    std::string proxy_;
    std::string* pageBuffer_;
    std::string ownWarmedUp_;
    std::string* warmedUp_;
};

} // namespace tw
