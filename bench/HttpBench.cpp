// Fetching a 50 MB listing page from a local nginx: our client against curl, side by side in one
// run. Each round fetches the page once with each (a new connection every time, as curl opens
// one), after warm-up rounds; the medians and their ratio are printed. curl's own transfer time
// (-w %{time_total}) is the fair figure, since its process start is not part of a fetch; the
// wall time of the whole curl process is shown too.
//
// Run: make bench (or build-bench/bench/bench_httpbench [rounds]).
#include "../tests/net/NginxFixture.hpp"
#include "PageGenerator.hpp"
#include "net/HttpClient.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Runs curl on 'url'; returns curl's transfer time and sets 'wall' to the process's wall time.
double CurlOnce(const std::string& url, double& wall) {
    const std::string command = "curl -s -o /dev/null -w '%{time_total}' '" + url + "'";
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

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
    constexpr int kWarmUp = 2;
    if (!tw::testing::NginxServer::Available()) {
        std::cerr << "nginx is not installed (scripts/install-deps.sh installs nginx-light)\n";
        return 1;
    }
    constexpr std::size_t kPageBytes = 50'000'000;
    std::string page = tw::bench::GeneratePage(170000, 250);
    page.resize(kPageBytes, '\n');
    tw::testing::NginxServer server({{"page.html", page}});
    const std::string url = server.Base() + "/page.html";

    std::vector<double> ours, curl, curlWall;
    for (int round = 0; round < kWarmUp + rounds; ++round) {
        const auto start = Clock::now();
        tw::net::HttpClient client;
        const std::string body = client.Get(url);
        const double ourTime = Seconds(Clock::now() - start);
        if (body.size() != page.size() || body != page) {
            std::cerr << "our client got a different page\n";
            return 1;
        }
        double wall = 0;
        const double curlTime = CurlOnce(url, wall);
        if (round >= kWarmUp) {
            ours.push_back(ourTime);
            curl.push_back(curlTime);
            curlWall.push_back(wall);
        }
    }
    const double ourMedian = Median(ours), curlMedian = Median(curl), curlWallMedian = Median(curlWall);
    std::printf("page: %.1f MB from nginx on 127.0.0.1, %d rounds (after %d warm-up rounds)\n",
                static_cast<double>(page.size()) / 1e6, rounds, kWarmUp);
    std::printf("ours (HttpClient::Get, body in memory)   median %8.2f ms\n", ourMedian * 1e3);
    std::printf("curl -s -o /dev/null, time_total         median %8.2f ms\n", curlMedian * 1e3);
    std::printf("curl process wall time                   median %8.2f ms\n", curlWallMedian * 1e3);
    std::printf("ratio ours / curl time_total: %.2f   (target <= 1.20)\n", ourMedian / curlMedian);
    std::printf("ratio ours / curl wall time:  %.2f\n", ourMedian / curlWallMedian);
    return 0;
}
