// A whole search over local pages (no network): 3 destinations, 3 dates, 50 keyword lines, with
// pages of 20,000 and of 200,000 listings. Reports listings and page bytes per second for both
// sizes, beside a plain memchr pass over the same pages (the floor; scripts/search-bench.py prints
// the medians with run / floor and 200,000 / 20,000); the cost must grow linearly with the page, and
// BM_ListingsRatio measures that growth with both sizes run by turns. The run's heap is counted through operator new:
// "peak_x_page" is the run's peak heap over the largest page, and "allocs_per_block" the allocations per block (hits
// write their own output). Storage kept from run to run (the page buffer, the repeat sets' key blocks and slot tables)
// is held before a run begins and so is not in its peak.
#include "PageGenerator.hpp"
#include "ini/IniFile.hpp"
#include "search/SearchRun.hpp"
#include "search/profile/SiteProfile.hpp"
#include "text/Collation.hpp"
#include "text/HugePages.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <vector>

namespace {

// Heap in use and its peak, and the number of allocations, through the global operator new.
std::atomic<std::size_t> gHeap{0}, gPeak{0}, gAllocations{0};

// Records an allocation of 'n' bytes at 'base', whose first bytes keep the size.
void Count(void* base, std::size_t n) {
    if (!base)
        throw std::bad_alloc();
    *static_cast<std::size_t*>(base) = n;
    const std::size_t now = gHeap += n;
    std::size_t peak = gPeak.load();
    while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
    }
    ++gAllocations;
}

void* CountedAlloc(std::size_t n) {
    void* p = std::malloc(n + 16);
    Count(p, n);
    return static_cast<char*>(p) + 16;
}

// Records the release of the allocation at 'base' and frees it.
void Uncount(void* base) noexcept {
    gHeap -= *static_cast<std::size_t*>(base);
    std::free(base);
}

void CountedFree(void* p) noexcept {
    if (p)
        Uncount(static_cast<char*>(p) - 16);
}

// The same for aligned allocations: the count sits one alignment step before the block.
void* CountedAlignedAlloc(std::size_t n, std::align_val_t alignment) {
    const auto step = std::max<std::size_t>(static_cast<std::size_t>(alignment), 16);
    void* p = std::aligned_alloc(step, (n + 2 * step - 1) / step * step);
    Count(p, n);
    return static_cast<char*>(p) + step;
}

void CountedAlignedFree(void* p, std::align_val_t alignment) noexcept {
    if (p)
        Uncount(static_cast<char*>(p) - std::max<std::size_t>(static_cast<std::size_t>(alignment), 16));
}

} // namespace

void* operator new(std::size_t n) {
    return CountedAlloc(n);
}
void* operator new[](std::size_t n) {
    return CountedAlloc(n);
}
void operator delete(void* p) noexcept {
    CountedFree(p);
}
void operator delete[](void* p) noexcept {
    CountedFree(p);
}
void operator delete(void* p, std::size_t) noexcept {
    CountedFree(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    CountedFree(p);
}
void* operator new(std::size_t n, std::align_val_t alignment) {
    return CountedAlignedAlloc(n, alignment);
}
void* operator new[](std::size_t n, std::align_val_t alignment) {
    return CountedAlignedAlloc(n, alignment);
}
void operator delete(void* p, std::align_val_t alignment) noexcept {
    CountedAlignedFree(p, alignment);
}
void operator delete[](void* p, std::align_val_t alignment) noexcept {
    CountedAlignedFree(p, alignment);
}
void operator delete(void* p, std::size_t, std::align_val_t alignment) noexcept {
    CountedAlignedFree(p, alignment);
}
void operator delete[](void* p, std::size_t, std::align_val_t alignment) noexcept {
    CountedAlignedFree(p, alignment);
}

namespace {

class BenchHost : public tw::SearchHost {
public:
    tw::StringList keywords;
    std::uint64_t keywordRevision = 1; // as the window's with the list not edited during the run
    std::size_t appended = 0;
    std::string DepartureText() override { return "北京"; }
    tw::StringList KeywordLines() override { return keywords; }
    void ReadKeywordLines(tw::StringList& lines) override { lines.assign(keywords.begin(), keywords.end()); }
    std::uint64_t KeywordRevision() override { return keywordRevision; }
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
    // As a receive into the page buffer: the bytes are copied, into storage kept from run to run
    // that, as the receiver's, is advised to huge pages when it grows.
    void FetchInto(const std::string&, std::string& body) override {
        const std::string& page = pages[next++ % pages.size()];
        if (body.capacity() < page.size())
            body = tw::AdvisedBuffer(page.size());
        body.assign(page);
    }
};

tw::SiteProfile BenchProfile() {
    const auto path = std::filesystem::temp_directory_path() / "tw-bench-function.ini";
    std::ofstream(path, std::ios::binary) << tw::bench::kBenchProfile;
    tw::SiteProfile profile;
    tw::LoadSiteProfile(path, tw::CodePage::Utf8(), profile);
    std::filesystem::remove(path);
    return profile;
}

const char* kDests[] = {"上海", "广州", "深圳"};

MemoryPages BenchPages(std::size_t listings) {
    MemoryPages fetcher;
    for (unsigned d = 0; d < 3; ++d)
        fetcher.pages.push_back(tw::bench::GeneratePage(listings, 0, kDests[d], d + 1));
    return fetcher;
}

std::size_t TotalBytes(const MemoryPages& fetcher) {
    std::size_t bytes = 0;
    for (const auto& page : fetcher.pages)
        bytes += page.size();
    return bytes;
}

// The floor: one memchr pass for line feeds over the same pages.
void BM_MemchrFloor(benchmark::State& state) {
    const MemoryPages fetcher = BenchPages(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::size_t lines = 0;
        for (const auto& page : fetcher.pages) {
            const char* p = page.data();
            const char* end = p + page.size();
            while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))))) {
                ++lines;
                ++p;
            }
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TotalBytes(fetcher)));
}

// The search both search benchmarks run: three destinations, three dates and 50 keyword lines.
struct BenchSearch {
    tw::CodePage cp = tw::CodePage::Utf8();
    tw::Collation collation{"zh_CN", cp};
    tw::SiteProfile profile = BenchProfile();
    BenchHost host;

    BenchSearch() {
        for (int k = 0; k < 50; ++k)
            host.keywords.push_back("keyword" + std::to_string(k) + ".example.com");
    }
    int Run(MemoryPages& fetcher) {
        fetcher.next = 0;
        return tw::RunSearch(profile, tw::RunInputs{"上海|广州|深圳", "2-5|2-6|3-1"}, host, fetcher, cp, collation);
    }
};

void BM_WholeSearch(benchmark::State& state) {
    const auto listings = static_cast<std::size_t>(state.range(0));
    BenchSearch search;
    MemoryPages fetcher = BenchPages(listings);
    std::size_t largestPage = 0;
    for (const auto& page : fetcher.pages)
        largestPage = std::max(largestPage, page.size());
    int hits = 0;
    std::size_t peakOverBase = 0, allocations = 0;
    for (auto _ : state) {
        const std::size_t base = gHeap.load();
        gPeak = base;
        const std::size_t allocationsBefore = gAllocations.load();
        hits = search.Run(fetcher);
        peakOverBase = gPeak.load() - base;
        allocations = gAllocations.load() - allocationsBefore;
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * listings * 3));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TotalBytes(fetcher)));
    state.counters["hits"] = hits;
    state.counters["peak_x_page"] = static_cast<double>(peakOverBase) / static_cast<double>(largestPage);
    // Each hit writes two entries (the host only counts them) and its own joined text.
    state.counters["allocs_per_block"] = static_cast<double>(allocations) / static_cast<double>(listings * 3);
}

// 200,000 listings against 20,000, measured so that the machine's changing load falls on both sizes
// alike: a round runs the small search six times and the large one twice, one right after the
// other, and its ratio is the large run over the median small run. The first run after a change of
// size is left out: it pays for storage kept for the other size (repeat sets made for the other
// number of keys), which a watcher repeating one search does not. Reported: the median ratio over
// the rounds and its quartiles.
void BM_ListingsRatio(benchmark::State& state) {
    BenchSearch search;
    MemoryPages small = BenchPages(20000), large = BenchPages(200000);
    const auto timedRun = [&](MemoryPages& fetcher) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(search.Run(fetcher));
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    std::vector<double> ratios;
    for (auto _ : state) {
        std::vector<double> smallRuns;
        timedRun(small);
        for (int i = 0; i < 5; ++i)
            smallRuns.push_back(timedRun(small));
        timedRun(large);
        ratios.push_back(timedRun(large) / median(smallRuns));
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["ratio"] = median(ratios);
    state.counters["ratio_q1"] = ratios[ratios.size() / 4];
    state.counters["ratio_q3"] = ratios[ratios.size() * 3 / 4];
}

BENCHMARK(BM_MemchrFloor)
    ->Arg(20000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

BENCHMARK(BM_WholeSearch)
    ->Arg(20000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

BENCHMARK(BM_ListingsRatio)->Iterations(15)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
