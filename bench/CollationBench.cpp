// The repeat keys of the search: Collation::SortKey (collation key plus case-folded text) beside
// the bare collation key it grew from, over web addresses and telephone numbers as listings hold
// them. Reports keys per second for both, measured side by side in one run.
#include "text/Collation.hpp"

#include <benchmark/benchmark.h>
#include <unicode/ucol.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (int i = 0; i < 10000; ++i) {
        texts.push_back("http://tickets.example.com/item/" + std::to_string(100000 + i) + ".html");
        texts.push_back("1" + std::to_string(3800000000LL + i * 7919LL));
        texts.push_back("北京-上海 2-5 G" + std::to_string(i) + " 二等座");
    }
    return texts;
}

void BM_RepeatKey(benchmark::State& state) {
    const tw::Collation collation("zh_CN", tw::CodePage::Utf8());
    const auto texts = Texts();
    for (auto _ : state)
        for (const auto& t : texts)
            benchmark::DoNotOptimize(collation.SortKey(t));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * texts.size()));
}
BENCHMARK(BM_RepeatKey)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The bare secondary-strength collation key, as the repeat keys were before.
void BM_CollationKeyOnly(benchmark::State& state) {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open("zh_CN", &status);
    ucol_setStrength(collator, UCOL_SECONDARY);
    const tw::CodePage cp = tw::CodePage::Utf8();
    const auto texts = Texts();
    for (auto _ : state)
        for (const auto& t : texts) {
            const std::u16string u = cp.ToUtf16(t);
            uint8_t buffer[512];
            const int32_t n = ucol_getSortKey(collator, reinterpret_cast<const UChar*>(u.data()),
                                              static_cast<int32_t>(u.size()), buffer, sizeof buffer);
            benchmark::DoNotOptimize(std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n)));
        }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * texts.size()));
    ucol_close(collator);
}
BENCHMARK(BM_CollationKeyOnly)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
