/*
 * Binds the client, code page and collation by reference into a runner that builds a new
 * HttpFetcher for each run, gone when the run returns.
 */
#include "ui/EngineSearch.hpp"

#include "net/HttpClient.hpp"
#include "search/HttpFetcher.hpp"

namespace tw::ui {

SearchRunner MakeEngineRunner(net::HttpClient& client, const CodePage& codePage, const Collation& collation) {
    return [&client, &codePage, &collation](const SiteProfile& profile, const RunInputs& inputs, SearchHost& host) {
        HttpFetcher fetcher(client, host, profile.Options);
        return RunSearch(profile, inputs, host, fetcher, codePage, collation);
    };
}

} // namespace tw::ui
