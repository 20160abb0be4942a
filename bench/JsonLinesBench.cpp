// The JSON reader: our scanner beside the JSON library's reader (the reference the tests hold it
// against, the way the program read JSON before), in process on a page of 200,000 listings of seven
// values and on a page of many small values; then the whole `ticketwatch-cli search` on the listings
// page against `grep -cE` of the title pattern over the same bytes, as whole processes by turns
// (grep's count goes through a pipe, so that it reads the whole page). Every figure is the median
// of the rounds; the peak memory is /usr/bin/time's maximum resident set. Arguments: the rounds
// (default 5) and, optionally, another ticketwatch-cli to run beside ours (say the one built from an
// older commit).
#include "Measure.hpp"
#include "search/page/JsonLines.hpp"
#include "search/page/LibraryJsonLines.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using tw::bench::LoadAverage;
using tw::bench::Median;

// A JSON API page: {"code":0,"data":{"items":[...]}} with 'listings' listings of seven values (a
// third of them for 上海, dates spread over four days), one listing a line.
std::string JsonPage(std::size_t listings) {
    static const char* kDests[] = {"上海", "广州", "深圳", "杭州"};
    static const char* kDates[] = {"2-5", "2-6", "2-7", "3-1"};
    std::string page = "{\"code\":0,\"data\":{\"items\":[\n";
    unsigned x = 1;
    auto next = [&] { return x = x * 1103515245u + 12345u; };
    char buf[512];
    for (std::size_t i = 0; i < listings; ++i) {
        const char* dest = (next() >> 16) % 3 == 0 ? "上海" : kDests[(x >> 8) % 4];
        const char* date = kDates[(next() >> 16) % 4];
        std::snprintf(
            buf, sizeof buf,
            "%s{\"id\":%zu,\"title\":\"北京-%s %s G%zu 二等座 转让\",\"url\":\"http://tickets.example.com/item/"
            "%zu\",\"seller\":{\"tel\":\"1%02u-%04u-%04zu\"},\"note\":\"原价转让 %zu\",\"price\":%u.5,"
            "\"ok\":true}\n",
            i ? "," : "", i, dest, date, i % 9000, i, (next() >> 16) % 100, (next() >> 16) % 10000, i % 10000, i,
            (next() >> 16) % 900);
        page += buf;
    }
    page += "]}}\n";
    return page;
}

// Many small values: listings of one digit each, the shape that makes the most lines of a page.
std::string SmallValuesPage(std::size_t values) {
    std::string page = "{\"data\":{\"items\":[";
    for (std::size_t i = 0; i < values; ++i)
        page += i ? ",{\"a\":0}" : "{\"a\":0}";
    page += "]}}";
    return page;
}

double Seconds(const std::function<void()>& run) {
    const auto start = Clock::now();
    run();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// 1. The two readers in process, by turns.
void Readers(const char* name, const std::string& page, int rounds) {
    std::vector<double> ours, library;
    std::size_t oursBytes = 0, libraryBytes = 0;
    for (int r = 0; r < rounds; ++r) {
        std::string text = page; // as a run has it: the page in its buffer, made into lines in place
        ours.push_back(Seconds([&] {
            tw::PageFacts facts;
            tw::MakeJsonLines(text, "data.items", "", tw::CodePage::Utf8(), facts);
            oursBytes = text.size();
        }));
        library.push_back(Seconds(
            [&] { libraryBytes = tw::reference::LibraryJsonLines(page, "data.items", tw::CodePage::Utf8())->size(); }));
    }
    const double mb = static_cast<double>(page.size()) / 1e6;
    std::printf("| %s, %.1f MB | %.1f ms (%.0f MB/s) | %.1f ms (%.0f MB/s) | %.1f | %.2f / %.2f |\n", name, mb,
                Median(ours) * 1e3, mb / Median(ours), Median(library) * 1e3, mb / Median(library),
                Median(library) / Median(ours), static_cast<double>(oursBytes) / static_cast<double>(page.size()),
                static_cast<double>(libraryBytes) / static_cast<double>(page.size()));
}

constexpr const char* kProfile =
    "[datevalidcol]\nvalidtitlecol=0\nexcludeurlcol=1\nexcludetelephonecol=2\n"
    "[blockset]\nstartkey={\nendkey=}\ndataurl=http://127.0.0.1/api/list?from=[FROMCITY]&to=[DESCITY]\n"
    "[columsrules]\nruleformat=^(\\d+|\\*)\\|([^|]*)\\|(.*)$\nrulsnum=4\n"
    "0=*|$1|^title=(.*)\n1=*|$1|^url=(.*)\n2=*|$1|^seller\\.tel=(.*)\n3=*|$1|^note=(.*)\n"
    "[colsvaluereplace]\nrulsnum=1\n0=2|-|\n"
    "[dataexclude]\nruleformat=^(\\d+)\\|(.*)$\nrulsnum=2\n0=0|求购\n1=3|已售出\n"
    "[options]\njson=data.items\nanyline=1\n";

// 'text' as one word of the shell.
std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

struct ProcessFigures {
    double Seconds;
    long PeakKiB;
};

// One run of 'command' under /usr/bin/time.
ProcessFigures RunTimed(const std::string& command, const std::filesystem::path& timeFile) {
    const std::string line = "/usr/bin/time -f '%M' -o " + Quote(timeFile.string()) + " sh -c " + Quote(command);
    ProcessFigures figures{};
    figures.Seconds = Seconds([&] {
        if (std::system(line.c_str()) != 0)
            std::fprintf(stderr, "failed: %s\n", command.c_str());
    });
    std::ifstream(timeFile) >> figures.PeakKiB;
    return figures;
}

// 2. The whole search against grep, as processes by turns.
int WholeSearch(const std::string& page, int rounds, const std::vector<std::string>& clis) {
    char pattern[] = "/tmp/tw-jsonbench-XXXXXX";
    if (!::mkdtemp(pattern))
        return 1;
    const std::filesystem::path dir = pattern;
    const std::filesystem::path pageFile = dir / "上海.json", profile = dir / "function.ini",
                                keywords = dir / "keywords.txt", timeFile = dir / "time";
    std::ofstream(pageFile, std::ios::binary) << page;
    std::ofstream(profile, std::ios::binary) << kProfile;
    {
        std::ofstream out(keywords, std::ios::binary);
        for (int k = 0; k < 50; ++k)
            out << "keyword" << k << ".example.com\n";
    }
    const std::string grep =
        "grep -cE " + Quote("北京-上海 (2-5|2-6)") + " " + Quote(pageFile.string()) + " | cat >/dev/null";
    std::vector<std::string> commands;
    // The result lists (and the notes) of the programs compared must be the same, byte for byte.
    std::vector<std::string> results;
    for (const auto& cli : clis) {
        const std::string search = cli + " search --profile " + Quote(profile.string()) +
                                   " --from 北京 --to 上海 --date '2-5|2-6' --keywords " + Quote(keywords.string()) +
                                   " --page " + Quote(pageFile.string());
        commands.push_back(search + " >/dev/null 2>&1");
        const std::filesystem::path out = dir / ("result" + std::to_string(results.size()));
        if (std::system((search + " >" + Quote(out.string()) + " 2>&1").c_str()) != 0)
            std::fprintf(stderr, "failed: %s\n", search.c_str());
        std::ifstream in(out, std::ios::binary);
        results.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string loadBefore = LoadAverage();
    std::vector<double> grepSeconds;
    std::vector<std::vector<double>> seconds(commands.size());
    std::vector<std::vector<double>> peaks(commands.size());
    for (int r = 0; r < rounds; ++r) {
        grepSeconds.push_back(RunTimed(grep, timeFile).Seconds);
        for (std::size_t c = 0; c < commands.size(); ++c) {
            const ProcessFigures figures = RunTimed(commands[c], timeFile);
            seconds[c].push_back(figures.Seconds);
            peaks[c].push_back(static_cast<double>(figures.PeakKiB));
        }
    }
    const double pageMb = static_cast<double>(page.size()) / 1e6;
    std::printf("\n== ticketwatch-cli search vs grep -cE on a JSON page of %.1f MB (json=data.items), %d rounds\n",
                pageMb, rounds);
    std::printf("load average (1, 5, 15 min): %s before, %s after\n", loadBefore.c_str(), LoadAverage().c_str());
    std::printf(
        "| program | median s | / grep -cE | peak MB | peak / page | result list |\n|---|---|---|---|---|---|\n");
    std::printf("| grep -cE | %.3f | 1.0 | | | |\n", Median(grepSeconds));
    for (std::size_t c = 0; c < commands.size(); ++c)
        std::printf("| %s | %.3f | %.1f | %.1f | %.2f | %zu bytes%s |\n", clis[c].c_str(), Median(seconds[c]),
                    Median(seconds[c]) / Median(grepSeconds), Median(peaks[c]) * 1024 / 1e6,
                    Median(peaks[c]) * 1024 / 1e6 / pageMb, results[c].size(),
                    c == 0 ? "" : (results[c] == results[0] ? ", the same as the first" : ", DIFFERENT"));
    std::filesystem::remove_all(dir);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 5;
    std::vector<std::string> clis{TW_CLI_PATH};
    if (argc > 2)
        clis.emplace_back(argv[2]);
    const std::string listings = JsonPage(200000);
    std::printf("== JSON into lines in process, %d rounds; load average %s\n", rounds, LoadAverage().c_str());
    std::printf("| page | ours | the JSON library's reader | library / ours | lines / page bytes (ours / library) "
                "|\n|---|---|---|---|---|\n");
    Readers("200,000 listings of 7 values", listings, rounds);
    Readers("4,000,000 listings of one small value", SmallValuesPage(4000000), rounds);
    return WholeSearch(listings, rounds, clis);
}
