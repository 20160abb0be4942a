#pragma once
// The one place that decides how a run's pages are fetched: over the HTTP client, or through the
// system's browser with [options] browser. The window, `search`, `blocks` and `watch` all take
// their fetcher from here.
#include "net/HttpClient.hpp"
#include "search/SearchHost.hpp"
#include "search/profile/SiteProfile.hpp"
#include "text/CodePage.hpp"

#include <filesystem>
#include <memory>
#include <string>

namespace tw {

// The fetcher of 'options'. 'client' and 'host' (and 'pageBuffer' and 'warmedUp', when given: the
// page buffer and the warm-up page fetched, which a window keeps from run to run, HttpFetcher.hpp)
// must outlive it. The browser keeps its profile folder in
// 'settingsFolder' (the folder of the settings, or of the site profile for the command-line tool).
std::unique_ptr<PageFetcher> MakePageFetcher(net::HttpClient& client, SearchHost& host, const SiteOptions& options,
                                             const CodePage& codePage, const std::filesystem::path& settingsFolder,
                                             std::string* pageBuffer = nullptr, std::string* warmedUp = nullptr);

} // namespace tw
