// Live pages for the command-line tool. Each command makes one fetcher, and so one HTTP client for
// the whole process: cookies and the open connection carry over from one page to the next, as in
// the window.
#include "cli/Commands.hpp"
#include "net/HttpClient.hpp"
#include "search/page/PageFetchers.hpp"

#include <memory>

namespace tw::cli {

namespace {

// Owns the client that the fetcher uses.
class LiveFetcher : public PageFetcher {
public:
    LiveFetcher(SearchHost& host, const SiteOptions& options, const CodePage& codePage,
                const std::filesystem::path& profileFolder)
        : client_(codePage), fetcher_(MakePageFetcher(client_, host, options, codePage, profileFolder)) {}
    std::string Fetch(const std::string& address) override { return fetcher_->Fetch(address); }
    void FetchInto(const std::string& address, std::string& body) override { fetcher_->FetchInto(address, body); }
    void FetchPage(const PageRequest& request, std::string& body) override { fetcher_->FetchPage(request, body); }
    std::string LastContentType() const override { return fetcher_->LastContentType(); }
    bool LastCompressedUnasked() const override { return fetcher_->LastCompressedUnasked(); }
    std::string FinalAddress(const std::string& asked) const override { return fetcher_->FinalAddress(asked); }

private:
    net::HttpClient client_;
    std::unique_ptr<PageFetcher> fetcher_;
};

} // namespace

std::unique_ptr<PageFetcher> MakeLiveFetcher(SearchHost& host, const SiteOptions& options, const CodePage& codePage,
                                             const std::filesystem::path& profileFolder) {
    return std::make_unique<LiveFetcher>(host, options, codePage, profileFolder);
}

} // namespace tw::cli
