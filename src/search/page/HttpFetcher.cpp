/*
 * Carries out a run's page requests through a shared HTTP client. Fetch and FetchInto lead to
 * FetchPage, which decides whether a warm-up page goes first and whether a refused page is asked
 * for again, while Send and WarmUp talk to the client. Both set the client's options, details and
 * proxy before a request, because the client keeps whatever was set last. The address of the last
 * successful warm-up is shared state that may outlive this object.
 */
#include "search/page/HttpFetcher.hpp"

#include "net/StatusError.hpp"
#include "search/SearchRun.hpp"
#include "search/page/PageRequest.hpp"

namespace tw {

// Refused headers are only noted here and thrown by FetchPage, so construction does not report
// them. Without a caller's string, warmedUp_ points into this object.
HttpFetcher::HttpFetcher(net::HttpClient& client, SearchHost& host, const SiteOptions& options, std::string* pageBuffer,
                         std::string* warmedUp)
    : client_(client),
      host_(host), options_{options.Https != 0, options.UserAgent, options.Compress != 0, options.Conditional != 0},
      details_{{options.Headers.begin(), options.Headers.end()},
               !options.Headers.empty() || !options.WarmUp.empty() || !options.PostBody.empty()},
      refusedHeaders_(RefusedHeaders(options)), postType_(options.PostType), proxy_(options.Proxy),
      pageBuffer_(pageBuffer), warmedUp_(warmedUp ? warmedUp : &ownWarmedUp_) {}

std::string& HttpFetcher::PageBuffer() {
    return pageBuffer_ ? *pageBuffer_ : PageFetcher::PageBuffer();
}

std::string HttpFetcher::Fetch(const std::string& address) {
    std::string body;
    FetchInto(address, body);
    return body;
}

void HttpFetcher::FetchInto(const std::string& address, std::string& body) {
    FetchPage(PageRequest{address, nullptr, {}}, body);
}

net::WaitHook HttpFetcher::Hook() {
    // The hook captures this, so it must not be used after the fetcher is gone. It runs while the
    // client waits.
    return [this] { return host_.ProcessEvents(); };
}

void HttpFetcher::FetchPage(const PageRequest& request, std::string& body) {
    if (!refusedHeaders_.empty())
        throw Error(refusedHeaders_);
    // The outer try also covers the second attempt, so a stop during any of these requests leaves
    // as RunStopped.
    try {
        bool warmedNow = false;
        // Only the last warm-up address is remembered: requests that alternate between two of them
        // warm up each time.
        if (!request.WarmUp.empty() && *warmedUp_ != request.WarmUp) {
            WarmUp(request.WarmUp, body);
            warmedNow = true;
        }
        try {
            Send(request, body);
        } catch (const net::StatusError& e) {
            if (request.WarmUp.empty() || warmedNow || (e.Status() != 401 && e.Status() != 403))
                throw;
            // Refused: the cookies the warm-up page sets may have run out. Once more after it.
            WarmUp(request.WarmUp, body);
            // Outside the inner try, so a second 401 or 403 goes to the caller and there is no
            // third attempt.
            Send(request, body);
        }
    } catch (const net::FetchStopped&) {
        throw RunStopped();
    }
}

void HttpFetcher::Send(const PageRequest& request, std::string& body) {
    client_.SetOptions(options_);
    client_.SetPageDetails(details_);
    client_.SetProxy(proxy_);
    if (request.PostBody)
        client_.Post(request.Address, *request.PostBody, postType_, body, Hook());
    else
        client_.Get(request.Address, body, Hook());
}

void HttpFetcher::WarmUp(std::string_view address, std::string& room) {
    net::ClientOptions options = options_;
    options.Conditional = false; // the warm-up is for its cookies: always asked for whole, never kept
    client_.SetOptions(options);
    client_.SetPageDetails(details_);
    client_.SetProxy(proxy_);
    // Cleared first and set only after success, so a failed warm-up is tried again by the next
    // request that names it.
    warmedUp_->clear();
    try {
        client_.Get(address, room, Hook());
    } catch (const net::FetchStopped&) {
        // Passed on unwrapped, so that FetchPage sees a stop and not a failed warm-up.
        throw;
    } catch (const Error& e) {
        throw Error("The warm-up page " + std::string(address) + " failed: " + e.what());
    }
    *warmedUp_ = address;
}

std::string HttpFetcher::LastContentType() const {
    return client_.LastContentType();
}

bool HttpFetcher::LastCompressedUnasked() const {
    return client_.LastCompressedUnasked();
}

std::string HttpFetcher::FinalAddress(const std::string& asked) const {
    std::string address = client_.LastAddress();
    // Falls back to the address asked for when the client has none to report.
    return address.empty() ? asked : address;
}

} // namespace tw
