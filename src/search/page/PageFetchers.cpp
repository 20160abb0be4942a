#include "search/page/PageFetchers.hpp"

#include "search/page/BrowserFetcher.hpp"
#include "search/page/HttpFetcher.hpp"

namespace tw {

std::unique_ptr<PageFetcher> MakePageFetcher(net::HttpClient& client, SearchHost& host, const SiteOptions& options,
                                             const CodePage& codePage, const std::filesystem::path& settingsFolder,
                                             std::string* pageBuffer, std::string* warmedUp) {
    if (options.Browser)
        return std::make_unique<BrowserFetcher>(BrowserSettingsFor(options, settingsFolder), host, codePage);
    return std::make_unique<HttpFetcher>(client, host, options, pageBuffer, warmedUp);
}

} // namespace tw
