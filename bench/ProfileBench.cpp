// Reading a site profile: the cost must follow the file's size. Profiles of 10,000 and 40,000
// sections (the larger at most about 4 times the smaller), and profiles at the 64 MiB cap made of
// many small sections or of one section with many keys.
#include "ini/IniFile.hpp"
#include "search/profile/SiteProfile.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string GenerateProfile(std::size_t sections, std::size_t keysPerSection, std::size_t maxBytes) {
    std::string text = "[blockset]\nstartkey=<div>\n[columsrules]\nruleformat=^(\\d+)\\|([^|]*)\\|(.*)$\nrulsnum=2\n"
                       "0=1|$1|(.*)\n1=2|$1|(.*)\n";
    for (std::size_t s = 0; s < sections && text.size() < maxBytes; ++s) {
        text += "[section" + std::to_string(s) + "]\n";
        for (std::size_t k = 0; k < keysPerSection && text.size() < maxBytes; ++k)
            text += "key" + std::to_string(k) + "=value of key " + std::to_string(k) + "\n";
    }
    if (text.size() > maxBytes)
        text.resize(maxBytes);
    return text;
}

void ReadProfile(benchmark::State& state, const std::string& text) {
    const tw::CodePage cp = tw::CodePage::Utf8();
    for (auto _ : state) {
        tw::SiteProfile profile = tw::ReadSiteProfile(text, cp);
        benchmark::DoNotOptimize(profile);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["MiB"] = static_cast<double>(text.size()) / (1 << 20);
}

void BM_Sections(benchmark::State& state) {
    ReadProfile(state, GenerateProfile(static_cast<std::size_t>(state.range(0)), 1, SIZE_MAX));
}
BENCHMARK(BM_Sections)
    ->Arg(10000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_CapManySections(benchmark::State& state) {
    ReadProfile(state, GenerateProfile(SIZE_MAX, 2, tw::IniFile::kMaxFileBytes));
}
BENCHMARK(BM_CapManySections)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_CapOneSection(benchmark::State& state) {
    ReadProfile(state, GenerateProfile(1, SIZE_MAX, tw::IniFile::kMaxFileBytes));
}
BENCHMARK(BM_CapOneSection)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
