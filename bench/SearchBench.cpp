// A whole search over local pages (no network): 3 destinations, 3 dates, 50 keyword lines, with
// pages of 20,000 and of 200,000 listings. Reports listings per second for both sizes; the cost
// must grow linearly with the page (the larger run at most 11 times the smaller).
#include "PageGenerator.hpp"
#include "ini/IniFile.hpp"
#include "search/SearchRun.hpp"
#include "search/SiteProfile.hpp"
#include "text/Collation.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

namespace {

class BenchHost : public tw::SearchHost {
public:
    tw::StringList keywords;
    std::size_t appended = 0;
    std::string DepartureText() override { return "北京"; }
    tw::StringList KeywordLines() override { return keywords; }
    bool ProcessEvents() override { return true; }
    void ClearResults() override { appended = 0; }
    void AppendResult(std::string_view) override { ++appended; }
    void InsertResultAtTop(std::string_view) override {}
    void ScrollResultsToTop() override {}
    void AnnounceHits(std::string_view, std::string_view) override {}
};

class MemoryPages : public tw::PageFetcher {
public:
    std::vector<std::string> pages;
    std::size_t next = 0;
    std::string Fetch(const std::string&) override { return pages[next++ % pages.size()]; }
};

tw::SiteProfile BenchProfile() {
    const auto path = std::filesystem::temp_directory_path() / "tw-bench-function.ini";
    std::ofstream(path, std::ios::binary) << tw::bench::kBenchProfile;
    tw::SiteProfile profile;
    tw::LoadSiteProfile(path, tw::CodePage::Utf8(), profile);
    std::filesystem::remove(path);
    return profile;
}

void BM_WholeSearch(benchmark::State& state) {
    const auto listings = static_cast<std::size_t>(state.range(0));
    const tw::CodePage cp = tw::CodePage::Utf8();
    const tw::Collation collation("zh_CN", cp);
    const tw::SiteProfile profile = BenchProfile();
    MemoryPages fetcher;
    const char* dests[] = {"上海", "广州", "深圳"};
    for (unsigned d = 0; d < 3; ++d)
        fetcher.pages.push_back(tw::bench::GeneratePage(listings, 0, dests[d], d + 1));
    BenchHost host;
    for (int k = 0; k < 50; ++k)
        host.keywords.push_back("keyword" + std::to_string(k) + ".example.com");
    int hits = 0;
    for (auto _ : state) {
        fetcher.next = 0;
        hits = tw::RunSearch(profile, tw::RunInputs{"上海|广州|深圳", "2-5|2-6|3-1"}, host, fetcher, cp, collation);
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * listings * 3));
    state.counters["hits"] = hits;
    state.counters["listings_per_s"] =
        benchmark::Counter(static_cast<double>(listings * 3), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_WholeSearch)
    ->Arg(20000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
