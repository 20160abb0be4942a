#include "window/EngineSearch.hpp"

#include "alerts/PushSender.hpp"
#include "net/HttpClient.hpp"
#include "search/page/PageFetchers.hpp"

#include <memory>

namespace tw::window {

SearchRunner MakeEngineRunner(net::HttpClient& client, const CodePage& codePage, const Collation& collation,
                              const std::filesystem::path& settingsFolder) {
    // The page buffer lives as long as the runner: every run of the window receives into it. So
    // does the warm-up page fetched, which only the window's first run fetches before its pages.
    auto pages = std::make_shared<std::string>();
    auto warmedUp = std::make_shared<std::string>();
    return [&client, &codePage, &collation, pages, warmedUp,
            settingsFolder](const SiteProfile& profile, const RunInputs& inputs, SearchHost& host) {
        const auto fetcher =
            MakePageFetcher(client, host, profile.Options, codePage, settingsFolder, pages.get(), warmedUp.get());
        return RunSearch(profile, inputs, host, *fetcher, codePage, collation);
    };
}

PushSender MakeEnginePusher(net::HttpClient& client) {
    return [&client](const SiteProfile& profile, const PushRequest& request, const std::function<bool()>& keepWaiting) {
        return SendPush(client, {profile.Options.Https != 0, profile.Options.UserAgent}, request, keepWaiting);
    };
}

} // namespace tw::window
