// The free title test (the profile's 'freetitle') beside the pattern test it replaces, over titles
// as listings write them (titles per second, measured side by side in one run), and over long
// titles of the shapes that make a reading go back over the same text: the time per title grows
// with its length as the fitted complexity says (benchmark's BigO and RMS lines; O(N) is linear).
#include "search/record/FreeTitle.hpp"
#include "search/record/TitleMatch.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

const tw::CodePage& Utf8() {
    static const tw::CodePage codePage = tw::CodePage::Utf8();
    return codePage;
}

std::vector<std::string> RealTitles() {
    const std::vector<std::string> shapes = {
        "北京-上海 2-5 G{} 二等座",
        "转让 北京西站→上海虹桥 2027年2月5日 G{}次",
        "北京丰台 开往 上海 二月五日 硬卧{}号",
        "上海-北京 2-5 余票{}张",
        "广州白云-北京 2027-02-05 K{}",
        "北京 => 上海 02-05 {}元",
    };
    std::vector<std::string> titles;
    for (int i = 0; i < 6000; ++i) {
        std::string title = shapes[static_cast<std::size_t>(i) % shapes.size()];
        title.replace(title.find("{}"), 2, std::to_string(100 + i));
        titles.push_back(std::move(title));
    }
    return titles;
}

void RunTitles(benchmark::State& state, bool freeTitle) {
    tw::TitleMatch match(Utf8(), freeTitle);
    match.Prepare("北京", {"上海", "广州"}, {"2-5", "2-6"});
    const auto titles = RealTitles();
    for (auto _ : state)
        for (const auto& title : titles)
            benchmark::DoNotOptimize(match.Matches(title));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * titles.size()));
}
void BM_FreeTitle(benchmark::State& state) {
    RunTitles(state, true);
}
void BM_TitlePattern(benchmark::State& state) {
    RunTitles(state, false);
}
BENCHMARK(BM_FreeTitle)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TitlePattern)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A long title of one shape, its length the benchmark's argument.
void RunLong(benchmark::State& state, const std::string& departure, const std::string& piece, const std::string& tail) {
    std::string title;
    while (title.size() < static_cast<std::size_t>(state.range(0)))
        title += piece;
    title += tail;
    tw::FreeTitle freeTitle(Utf8());
    freeTitle.Prepare(departure, {"上海"}, {"2-5"});
    for (auto _ : state)
        benchmark::DoNotOptimize(freeTitle.Matches(title));
    state.SetComplexityN(state.range(0));
}
// Blanks with an empty departure and no separator: a reading that skips the blanks again from
// every position takes time growing with the square of the length.
void BM_LongBlanksNoDeparture(benchmark::State& state) {
    RunLong(state, "", " ", "上海 2-5");
}
void BM_LongDepartureRepeated(benchmark::State& state) {
    RunLong(state, "北京", "北京 ", "-上海 2-5");
}
void BM_LongDashes(benchmark::State& state) {
    RunLong(state, "", "-", "上海");
}
void BM_LongNumberChain(benchmark::State& state) {
    RunLong(state, "北京", "2-", "北京-上海");
}
#define TW_LONG_TITLE(name)                                                                                            \
    BENCHMARK(name)->RangeMultiplier(2)->Range(25000, 200000)->Unit(benchmark::kMillisecond)->Complexity()
TW_LONG_TITLE(BM_LongBlanksNoDeparture);
TW_LONG_TITLE(BM_LongDepartureRepeated);
TW_LONG_TITLE(BM_LongDashes);
TW_LONG_TITLE(BM_LongNumberChain);

} // namespace

BENCHMARK_MAIN();
