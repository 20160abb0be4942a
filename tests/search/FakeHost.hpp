#pragma once
// Test doubles for the search run: a host that records what the run shows, and a fetcher that
// serves pages from memory.
#include "net/StatusError.hpp"
#include "search/SearchHost.hpp"
#include "text/Error.hpp"
#include "text/Text.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tw::testing {

class FakeHost : public SearchHost {
public:
    std::string departure;
    StringList keywords;
    std::uint64_t keywordRevision = 0; // 0: the keyword list is read anew for every block
    int keywordReads = 0;
    StringList results; // entries as appended, the top separator included
    int eventsLetThrough = 0;
    int stopAfterEvents = -1; // ProcessEvents() returns false from this call on
    int scrolledToTop = 0;
    std::vector<std::pair<std::string, std::string>> balloons;
    std::function<void()> onEvents; // runs inside ProcessEvents, e.g. to edit the departure
    // The run's page reports: "destination address blocks/start lines declared-charset[!] why".
    StringList pageReports;
    // The listings' own pages not read: "page address: failure", "page: limit N".
    StringList detailReports;
    std::set<std::string> announced; // web addresses announced before

    std::string DepartureText() override { return departure; }
    StringList KeywordLines() override {
        ++keywordReads;
        return keywords;
    }
    std::uint64_t KeywordRevision() override { return keywordRevision; }
    bool ProcessEvents() override {
        ++eventsLetThrough;
        if (onEvents)
            onEvents();
        return stopAfterEvents < 0 || eventsLetThrough < stopAfterEvents;
    }
    void ClearResults() override { results.clear(); }
    void AppendResult(std::string_view text) override { results.emplace_back(text); }
    void InsertResultAtTop(std::string_view line) override { results.insert(results.begin(), std::string(line)); }
    void ScrollResultsToTop() override { ++scrolledToTop; }
    void AnnounceHits(std::string_view title, std::string_view hint) override {
        balloons.emplace_back(std::string(title), std::string(hint));
    }
    // " ends: <status>" or " ends: same page" when the destination's pages end at the page.
    static std::string PagesEnd(const PageReport& r) {
        switch (r.EndsPages) {
        case PageReport::PagesEnd::ErrorStatus:
            return " ends: " + std::string(r.ErrorStatus);
        case PageReport::PagesEnd::SamePage:
            return " ends: same page";
        case PageReport::PagesEnd::PagesLimit:
            return " ends: pages";
        case PageReport::PagesEnd::None:
            break;
        }
        return {};
    }
    void PageRead(const PageReport& r) override {
        pageReports.push_back(std::string(r.Destination) + " " + std::string(r.Address) + " " +
                              std::to_string(r.Blocks) + "/" + std::to_string(r.StartLines) + " " +
                              std::string(r.DeclaredCharset) + (r.CharsetDiffers ? "!" : "") + " " +
                              std::string(r.NoListings) + PagesEnd(r));
    }
    void DetailPageSkipped(const DetailReport& r) override {
        detailReports.push_back(std::string(r.Page) +
                                (r.Failure.empty() ? ": limit " + std::to_string(r.Limit)
                                                   : " " + std::string(r.Address) + ": " + std::string(r.Failure)));
    }
    bool AnnouncedBefore(std::string_view url, std::string_view) override {
        return announced.count(std::string(url)) > 0;
    }
};

class FakeFetcher : public PageFetcher {
public:
    std::map<std::string, std::string> pages;    // address -> body; a missing address fails
    std::map<std::string, std::string> statuses; // address -> an error status line the site answers
    std::vector<std::string> fetched;

    std::string Fetch(const std::string& address) override {
        fetched.push_back(address);
        if (auto status = statuses.find(address); status != statuses.end())
            throw net::StatusError(status->second, std::stoi(status->second.substr(9)));
        auto it = pages.find(address);
        if (it == pages.end())
            throw Error("HTTP/1.1 404 Not Found");
        return it->second;
    }
};

} // namespace tw::testing
