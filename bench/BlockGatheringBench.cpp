// Block gathering over a generated 50 MB page of 200,000 listings: decode, split into lines and
// gather blocks, as the search run does for one page. Reports MB/s and the peak resident memory.
#include "PageGenerator.hpp"
#include "search/SearchHost.hpp"
#include "search/SearchRun.hpp"
#include "search/page/BlockGatherer.hpp"
#include "text/CodePage.hpp"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

void GatherBlocks(benchmark::State& state, const tw::CodePage& codePage) {
    const std::string page = tw::bench::GeneratePage(200000, 250);
    const std::string& body = page; // the body always arrives as UTF-8
    tw::SiteProfile profile;
    profile.StartKey = u"<div class=\"ticket\">";
    profile.EndKey = u"<!-- /ticket -->";
    tw::NullSearchHost host;
    std::size_t blocks = 0;
    for (auto _ : state) {
        // The run gets the body from the fetcher and decodes it; the copy stands for the fetch.
        const std::string text = tw::DecodeUtf8Body(std::string(body), codePage);
        tw::BlockGatherer gatherer(profile, codePage);
        blocks = 0;
        gatherer.Gather(text, host, [&](const tw::StringList& block) { blocks += block.size() > 0; });
        benchmark::DoNotOptimize(blocks);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
    state.counters["page_MB"] = static_cast<double>(body.size()) / 1e6;
    state.counters["blocks"] = static_cast<double>(blocks);
    state.counters["peak_RSS_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_GatherBlocksUtf8(benchmark::State& state) {
    GatherBlocks(state, tw::CodePage::Utf8());
}
void BM_GatherBlocksGbk(benchmark::State& state) {
    GatherBlocks(state, tw::CodePage::Gbk());
}

BENCHMARK(BM_GatherBlocksUtf8)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_GatherBlocksGbk)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
