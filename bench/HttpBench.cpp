// Fetching a 50 MB listing page from a local nginx: our client against curl, side by side in one
// run. Each round fetches the page with each (a new connection every time, as curl opens one),
// after warm-up rounds; the medians and their ratios are printed. curl's own transfer time
// (-w %{time_total}) is the fair figure, since its process start is not part of a fetch; the
// wall time of the whole curl process is shown too, and curl writing the body into memory.
// The same page is then fetched gzip-compressed (nginx gzip_static), our client decoding it against
// curl --compressed, and over https (TLS from nginx, certificates from a test authority that both
// clients trust), our client against curl again.
//
// Our client fetches twice a round: into a new string, and into one string kept across rounds, which
// is what a watcher fetching the same page again and again does (only the first fetch pays for the
// system clearing fresh pages). The machine's load is printed with each table.
//
// Run: make bench (or build-bench/bench/bench_httpbench [rounds]); for a profile of our client
// alone: build-bench/bench/bench_httpbench --ours-only fresh|kept|fresh-gzip|kept-gzip [rounds].
#include "../tests/net/CodedBodies.hpp"
#include "../tests/net/NginxFixture.hpp"
#include "../tests/net/TestCertificates.hpp"
#include "Measure.hpp"
#include "PageGenerator.hpp"
#include "net/HttpClient.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using tw::bench::LoadAverage;
using tw::bench::Median;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Runs curl on 'url', writing the body to 'output'; returns curl's transfer time and sets 'wall'
// to the process's wall time.
double CurlOnce(const std::string& url, const std::string& output, double& wall, const std::string& options) {
    const std::string command = "curl -s " + options + " -o '" + output + "' -w '%{time_total}' '" + url + "'";
    const auto start = Clock::now();
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        throw std::runtime_error("cannot run curl");
    char out[64] = {};
    const std::size_t n = std::fread(out, 1, sizeof out - 1, pipe);
    const int status = ::pclose(pipe);
    wall = Seconds(Clock::now() - start);
    if (status != 0 || n == 0)
        throw std::runtime_error("curl failed");
    return std::strtod(out, nullptr);
}

// Fetches 'url' with a new client (a new connection, as curl opens one) into 'body', asking for a
// compressed page when 'compress'; returns the time taken.
double FetchOurs(const std::string& url, bool https, bool compress, std::string& body) {
    const auto start = Clock::now();
    tw::net::HttpClient client(tw::CodePage::Utf8());
    client.SetOptions({.Https = https, .UserAgent = "", .Compress = compress});
    client.Get(url, body);
    return Seconds(Clock::now() - start);
}

// Our client against curl on 'url', alternating, after warm-up rounds; prints the medians.
// Our client fetches each round twice: into a new string, and into one string kept across the
// rounds, as a watcher that fetches again and again keeps its buffer.
int Compare(const std::string& title, const std::string& url, const std::string& page, bool https, bool compress,
            const std::string& curlOptions, int rounds) {
    constexpr int kWarmUp = 2;
    constexpr double kTarget = 1.15;
    const std::string loadBefore = LoadAverage();
    // Besides /dev/null, curl also writes into memory (a tmpfs file), which like our client has to
    // take fresh pages for the whole body: the like-for-like figure for a fresh buffer.
    const std::string memoryFile = "/dev/shm/tw-httpbench-" + std::to_string(::getpid()) + ".html";
    std::vector<double> fresh, reused, curl, curlWall, curlMemory;
    std::string kept; // the buffer kept across rounds
    for (int round = 0; round < kWarmUp + rounds; ++round) {
        double freshTime = 0, reusedTime = 0, curlTime = 0, wall = 0, curlMemoryTime = 0, ignored = 0;
        bool samePage = true;
        const auto fetchOurs = [&] {
            std::string body;
            freshTime = FetchOurs(url, https, compress, body);
            samePage = body == page;
            reusedTime = FetchOurs(url, https, compress, kept);
            samePage = samePage && kept == page;
        };
        const auto fetchCurl = [&] {
            curlTime = CurlOnce(url, "/dev/null", wall, curlOptions);
            curlMemoryTime = CurlOnce(url, memoryFile, ignored, curlOptions);
            std::remove(memoryFile.c_str());
        };
        // Alternate which goes first, so that neither always runs in the other's wake.
        if (round % 2) {
            fetchOurs();
            fetchCurl();
        } else {
            fetchCurl();
            fetchOurs();
        }
        if (!samePage) {
            std::cerr << "our client got a different page\n";
            return 1;
        }
        if (round >= kWarmUp) {
            fresh.push_back(freshTime);
            reused.push_back(reusedTime);
            curl.push_back(curlTime);
            curlWall.push_back(wall);
            curlMemory.push_back(curlMemoryTime);
        }
    }
    const double freshMedian = Median(fresh), reusedMedian = Median(reused), curlMedian = Median(curl);
    const double curlWallMedian = Median(curlWall), curlMemoryMedian = Median(curlMemory);
    std::printf("== %s\n", title.c_str());
    std::printf("load average (1, 5, 15 min): %s before, %s after\n", loadBefore.c_str(), LoadAverage().c_str());
    std::printf("page: %.1f MB from nginx on 127.0.0.1, %d rounds (after %d warm-up rounds)\n",
                static_cast<double>(page.size()) / 1e6, rounds, kWarmUp);
    std::printf("ours, buffer kept across fetches          median %8.2f ms\n", reusedMedian * 1e3);
    std::printf("ours, new buffer each fetch               median %8.2f ms\n", freshMedian * 1e3);
    std::printf("curl -s -o /dev/null, time_total          median %8.2f ms\n", curlMedian * 1e3);
    std::printf("curl process wall time                    median %8.2f ms\n", curlWallMedian * 1e3);
    std::printf("curl -s -o /dev/shm file, time_total      median %8.2f ms\n", curlMemoryMedian * 1e3);
    std::printf("ratio ours (kept buffer) / curl time_total: %.2f   (target <= %.2f)\n", reusedMedian / curlMedian,
                kTarget);
    std::printf("ratio ours (new buffer) / curl time_total:  %.2f   (target <= %.2f)\n", freshMedian / curlMedian,
                kTarget);
    std::printf("ratio ours (new buffer) / curl into memory: %.2f\n", freshMedian / curlMemoryMedian);
    std::printf("ratio ours (kept buffer) / curl wall time:  %.2f\n", reusedMedian / curlWallMedian);
    return 0;
}

// Only our client, 'rounds' fetches over http (gzip-compressed when 'compress') into a new or a kept
// buffer: what a profiler is pointed at.
int OursOnly(const std::string& url, std::size_t pageBytes, bool keep, bool compress, int rounds) {
    std::string kept;
    for (int round = 0; round < rounds; ++round) {
        std::string fresh;
        std::string& body = keep ? kept : fresh;
        FetchOurs(url, false, compress, body);
        if (body.size() != pageBytes)
            return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // --ours-only fresh|kept|fresh-gzip|kept-gzip [rounds]: our client alone, for perf record.
    const bool oursOnly = argc > 2 && std::string(argv[1]) == "--ours-only";
    const std::string mode = oursOnly ? argv[2] : "";
    const bool keep = mode.starts_with("kept");
    const bool compress = mode.ends_with("-gzip");
    if (oursOnly) {
        argc -= 2;
        argv += 2;
    }
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 31;
    if (!tw::testing::NginxServer::Available()) {
        std::cerr << "nginx is not installed (scripts/install-deps.sh installs nginx-light)\n";
        return 1;
    }
    constexpr std::size_t kPageBytes = 50'000'000;
    std::string page = tw::bench::GeneratePage(170000, 250);
    page.resize(kPageBytes, '\n');
    const tw::testing::TestCertificates certificates;
    ::setenv("SSL_CERT_FILE", certificates.CaFile().c_str(), 1); // our client trusts the test authority
    // The compressed twin goes out only to a request that asks for it (curl --compressed, our
    // client with Compress).
    const std::string gzip = tw::testing::Gzipped(page, 6);
    tw::testing::NginxServer server({{"page.html", page}, {"page.html.gz", gzip}}, "gzip_static on;",
                                    {{certificates.CertFile("valid"), certificates.KeyFile("valid")}});
    if (oursOnly)
        return OursOnly(server.Base() + "/page.html", page.size(), keep, compress, rounds);
    if (int failed = Compare("http", server.Base() + "/page.html", page, false, false, "", rounds))
        return failed;
    char gzipTitle[96];
    std::snprintf(gzipTitle, sizeof gzipTitle, "gzip (%.1f MB on the wire, nginx gzip_static)",
                  static_cast<double>(gzip.size()) / 1e6);
    if (int failed = Compare(gzipTitle, server.Base() + "/page.html", page, false, true, "--compressed", rounds))
        return failed;
    return Compare("https (TLS 1.3 from nginx)", "https://127.0.0.1:" + std::to_string(server.TlsPort()) + "/page.html",
                   page, true, false, "--cacert '" + certificates.CaFile() + "'", rounds);
}
