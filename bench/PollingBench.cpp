// What polling costs the site and the machine, with and without the profile's compress and
// conditional switches, measured side by side in one run (the machine is shared: compare the rows
// of one table, never figures of separate runs):
//  1. Bytes on the wire per poll (request and response, heads included, as nginx counts them) for
//     a 200-listing page served with "gzip on": plain, compress, conditional (the page unchanged)
//     and both.
//  2. A 50 MB page served gzip-compressed (nginx gzip_static): our client into its kept buffer,
//     decoded, against curl --compressed's time_total, alternating, medians.
//  3. One watch: CPU time and peak memory of `ticketwatch-cli watch --runs N --every 1` on the
//     200-listing page, the four profiles running at the same time (--every 0 does not exist: the
//     smallest interval is one second, which leaves the process asleep between runs).
//  4. The watcher's idle cost: system calls of `ticketwatch-cli watch` over a minute with one run
//     at each end (strace -c -f), against the same two runs a second apart.
//
// Run: make bench, or build-bench/bench/bench_pollingbench [watch runs] [rounds].
#include "../tests/net/CodedBodies.hpp"
#include "../tests/net/NginxFixture.hpp"
#include "Measure.hpp"
#include "PageGenerator.hpp"
#include "net/HttpClient.hpp"

#include <sys/resource.h>
#include <sys/time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tw::bench::LoadAverage;
using tw::bench::Median;
using Clock = std::chrono::steady_clock;

struct Switches {
    const char* Name;
    bool Compress;
    bool Conditional;
};
constexpr Switches kSwitches[] = {
    {"plain", false, false}, {"compress", true, false}, {"conditional", false, true}, {"both", true, true}};

// 1. Polls the page 'polls' times with each set of switches; the median bytes of a poll after the
// first (the first of a conditional client has no page kept yet).
int WireBytes(const std::string& page) {
    constexpr int kPolls = 6;
    tw::testing::NginxServer server({{"list.html", page}}, "gzip on; gzip_min_length 1;");
    const std::string url = server.Base() + "/list.html";
    std::size_t logged = 0;
    std::printf("== bytes on the wire per poll: %zu-byte page of 200 listings, nginx gzip on (level 1)\n", page.size());
    std::printf("%-12s %10s %10s %10s %8s\n", "switches", "request", "response", "total", "ratio");
    double plainTotal = 0;
    for (const Switches& s : kSwitches) {
        tw::net::HttpClient client(tw::CodePage::Utf8());
        tw::net::ClientOptions options;
        options.Compress = s.Compress;
        options.Conditional = s.Conditional;
        client.SetOptions(options);
        std::string body;
        for (int i = 0; i < kPolls; ++i) {
            client.Get(url, body);
            if (body != page) {
                std::cerr << s.Name << ": a different page\n";
                return 1;
            }
        }
        logged += kPolls;
        const auto lines = server.WaitForLog(logged);
        std::vector<double> request, response;
        for (std::size_t i = logged - kPolls + 1; i < logged; ++i) {
            request.push_back(static_cast<double>(lines.at(i).RequestBytes));
            response.push_back(static_cast<double>(lines.at(i).ResponseBytes));
        }
        const double total = Median(request) + Median(response);
        if (!s.Compress && !s.Conditional)
            plainTotal = total;
        std::printf("%-12s %10.0f %10.0f %10.0f %8.3f\n", s.Name, Median(request), Median(response), total,
                    total / plainTotal);
    }
    std::printf("targets: compress <= 0.25 of plain; conditional, page unchanged, well under 1 KB\n\n");
    return 0;
}

double CurlCompressed(const std::string& url) {
    const std::string command = "curl -s --compressed -o /dev/null -w '%{time_total}' '" + url + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        throw std::runtime_error("cannot run curl");
    char out[64] = {};
    const std::size_t n = std::fread(out, 1, sizeof out - 1, pipe);
    if (::pclose(pipe) != 0 || n == 0)
        throw std::runtime_error("curl failed");
    return std::strtod(out, nullptr);
}

// 2. The 50 MB page, gzip-compressed on disk and served so: ours into a kept buffer, each fetch
// on a new connection as curl's, against curl --compressed.
int LargeCompressedPage(int rounds) {
    constexpr int kWarmUp = 2;
    constexpr std::size_t kPageBytes = 50'000'000;
    std::string page = tw::bench::GeneratePage(170000, 250);
    page.resize(kPageBytes, '\n');
    const std::string gzip = tw::testing::Gzipped(page, 6);
    tw::testing::NginxServer server({{"page.html", page}, {"page.html.gz", gzip}}, "gzip_static on;");
    const std::string url = server.Base() + "/page.html";
    const std::string loadBefore = LoadAverage();
    tw::net::HttpClient client(tw::CodePage::Utf8());
    tw::net::ClientOptions options;
    options.Compress = true;
    client.SetOptions(options);
    std::string kept;
    std::vector<double> ours, curl;
    for (int round = 0; round < kWarmUp + rounds; ++round) {
        double oursTime = 0, curlTime = 0;
        const auto fetchOurs = [&] {
            client.Disconnect();
            const auto start = Clock::now();
            client.Get(url, kept);
            oursTime = std::chrono::duration<double>(Clock::now() - start).count();
        };
        if (round % 2) {
            fetchOurs();
            curlTime = CurlCompressed(url);
        } else {
            curlTime = CurlCompressed(url);
            fetchOurs();
        }
        if (kept != page) {
            std::cerr << "our client got a different page\n";
            return 1;
        }
        if (round >= kWarmUp) {
            ours.push_back(oursTime);
            curl.push_back(curlTime);
        }
    }
    std::printf("== %.1f MB page sent gzip-compressed (%.1f MB on the wire, nginx gzip_static), %d rounds\n",
                static_cast<double>(page.size()) / 1e6, static_cast<double>(gzip.size()) / 1e6, rounds);
    std::printf("load average (1, 5, 15 min): %s before, %s after\n", loadBefore.c_str(), LoadAverage().c_str());
    std::printf("ours (compress), decoded into the kept buffer  median %8.2f ms\n", Median(ours) * 1e3);
    std::printf("curl --compressed -o /dev/null, time_total     median %8.2f ms\n", Median(curl) * 1e3);
    std::printf("ratio ours / curl: %.2f   (target <= 1.15)\n\n", Median(ours) / Median(curl));
    return 0;
}

std::string Quote(const std::string& text) {
    return "'" + text + "'";
}

// The watch command for 'profile', its output dropped.
std::string WatchCommand(const std::string& profile, const std::string& state, int every, int runs) {
    return std::string(TW_CLI_PATH) + " watch --profile " + Quote(profile) + " --from 北京 --to 上海 --date 2-5" +
           " --every " + std::to_string(every) + " --runs " + std::to_string(runs) + " --state " + Quote(state) +
           " >/dev/null 2>&1";
}

// 3. and 4. The watches, each in its own shell under /usr/bin/time, all at the same time.
int Watches(const std::string& page, int runs) {
    tw::testing::NginxServer server({{"list.html", page}}, "gzip on; gzip_min_length 1;");
    char pattern[] = "/tmp/tw-pollbench-XXXXXX";
    if (!::mkdtemp(pattern))
        return 1;
    const std::filesystem::path dir = pattern;
    const std::string loadBefore = LoadAverage();
    std::string script;
    for (const Switches& s : kSwitches) {
        const std::filesystem::path profile = dir / (std::string(s.Name) + ".ini");
        std::string text = tw::bench::kBenchProfile;
        const std::string from = "dataurl=http://127.0.0.1/piao/[DESCITY].html?from=[FROMCITY]";
        text.replace(text.find(from), from.size(), "dataurl=" + server.Base() + "/list.html?to=[DESCITY]");
        text += "[options]\ncompress=" + std::to_string(s.Compress) + "\nconditional=" + std::to_string(s.Conditional) +
                "\n";
        std::ofstream(profile) << text;
        script +=
            "/usr/bin/time -f '%U %S %M' -o " + Quote((dir / (std::string(s.Name) + ".time")).string()) + " sh -c " +
            Quote(WatchCommand(profile.string(), (dir / (std::string(s.Name) + ".seen")).string(), 1, runs)) + " &\n";
    }
    // The idle watcher: two runs a minute apart, and the same two runs a second apart.
    const std::string plain = (dir / "plain.ini").string();
    for (const auto& [name, every] : {std::pair<const char*, int>{"idle60", 60}, {"idle1", 1}})
        script += "strace -f -c -o " + Quote((dir / (std::string(name) + ".strace")).string()) + " sh -c " +
                  Quote(WatchCommand(plain, (dir / (std::string(name) + ".seen")).string(), every, 2)) + " &\n";
    script += "wait\n";
    const std::filesystem::path scriptFile = dir / "watch.sh";
    std::ofstream(scriptFile) << script;
    const auto start = Clock::now();
    if (std::system(("sh " + Quote(scriptFile.string())).c_str()) != 0)
        return 1;
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("== one watch: ticketwatch-cli watch --every 1 --runs %d on the 200-listing page from nginx\n", runs);
    std::printf("the four watches ran at the same time (%.0f s); load average %s before, %s after\n", wall,
                loadBefore.c_str(), LoadAverage().c_str());
    std::printf("| switches | CPU user s | CPU system s | CPU total s | CPU ms / run | peak memory KiB |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (const Switches& s : kSwitches) {
        std::ifstream in(dir / (std::string(s.Name) + ".time"));
        double user = 0, system = 0;
        long peak = 0;
        in >> user >> system >> peak;
        std::printf("| %s | %.2f | %.2f | %.2f | %.2f | %ld |\n", s.Name, user, system, user + system,
                    (user + system) * 1e3 / runs, peak);
    }
    std::printf("(the shell the watch runs in is counted as well: a few ms, and its memory is smaller)\n\n");
    std::printf("== the watcher's idle cost: system calls of two runs 60 s apart and 1 s apart (strace -c -f)\n");
    for (const char* name : {"idle60", "idle1"}) {
        std::ifstream in(dir / (std::string(name) + ".strace"));
        std::string line, total;
        long waits = 0;
        for (std::string l; std::getline(in, l);) {
            std::istringstream fields(l);
            std::vector<std::string> words;
            for (std::string w; fields >> w;)
                words.push_back(w);
            if (words.size() >= 5 &&
                (words.back() == "clock_nanosleep" || words.back() == "nanosleep" || words.back() == "poll" ||
                 words.back() == "ppoll" || words.back() == "epoll_wait" || words.back() == "futex" ||
                 words.back() == "select" || words.back() == "pselect6"))
                waits += std::atol(words[3].c_str());
            if (words.size() >= 4 && words.back() == "total")
                total = words[3];
        }
        std::printf("%-7s every %2s s: %s system calls in all, %ld of them waits (sleep, poll, futex)\n", name,
                    name[4] == '6' ? "60" : "1", total.c_str(), waits);
    }
    std::printf("the difference is what 59 idle seconds cost\n");
    std::filesystem::remove_all(dir);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(2, std::atoi(argv[1])) : 100;
    const int rounds = argc > 2 ? std::max(3, std::atoi(argv[2])) : 15;
    if (!tw::testing::NginxServer::Available()) {
        std::cerr << "nginx is not installed (scripts/install-deps.sh installs nginx-light)\n";
        return 1;
    }
    const std::string page = tw::bench::GeneratePage(200);
    if (int failed = WireBytes(page))
        return failed;
    if (int failed = LargeCompressedPage(rounds))
        return failed;
    return Watches(page, runs);
}
