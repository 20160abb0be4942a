#include "window/EngineSearch.hpp"

#include "alerts/PushSender.hpp"
#include "net/HttpClient.hpp"
#include "search/page/HttpFetcher.hpp"

#include <memory>

namespace tw::window {

SearchRunner MakeEngineRunner(net::HttpClient& client, const CodePage& codePage, const Collation& collation) {
    // The page buffer lives as long as the runner: every run of the window receives into it.
    auto pages = std::make_shared<std::string>();
    return
        [&client, &codePage, &collation, pages](const SiteProfile& profile, const RunInputs& inputs, SearchHost& host) {
            HttpFetcher fetcher(client, host, profile.Options, pages.get());
            return RunSearch(profile, inputs, host, fetcher, codePage, collation);
        };
}

PushSender MakeEnginePusher(net::HttpClient& client) {
    return [&client](const SiteProfile& profile, const PushRequest& request, const std::function<bool()>& keepWaiting) {
        return SendPush(client, {profile.Options.Https != 0, profile.Options.UserAgent}, request, keepWaiting);
    };
}

} // namespace tw::window
