#pragma once
// Generated listing pages for the benchmarks: the layout of the bundled example site, with
// listings for several destinations and dates so that about a third are hits.
#include <cstdio>
#include <string>

namespace tw::bench {

inline constexpr const char* kBenchProfile =
    "[datevalidcol]\nvalidtitlecol=0\nexcludeurlcol=1\nexcludetelephonecol=2\n"
    "[blockset]\nstartkey=<div class=\"ticket\">\nendkey=<!-- /ticket -->\n"
    "dataurl=http://127.0.0.1/piao/[DESCITY].html?from=[FROMCITY]\n"
    "[columsrules]\nruleformat=^(\\d+)\\|([^|]*)\\|(.*)$\nrulsnum=4\n"
    "0=1|$1|<h3>(.*)</h3>\n1=2|http://$1|href=\"http://([^\"]*)\"\n2=3|$1|class=\"tel\">([^<]*)<\n"
    "3=4|$1|<p>(.*)</p>\n"
    "[colsvaluereplace]\nrulsnum=1\n0=2|-|\n"
    "[dataexclude]\nruleformat=^(\\d+)\\|(.*)$\nrulsnum=2\n0=0|求购\n1=3|已售出\n";

// A page of 'listings' listings, padded with filler lines so that it is about 'bytesPerListing'
// bytes a listing.
inline std::string GeneratePage(std::size_t listings, std::size_t bytesPerListing = 0, const char* destination = "上海",
                                unsigned seed = 1) {
    static const char* kDests[] = {"上海", "广州", "深圳", "杭州"};
    static const char* kDates[] = {"2-5", "2-6", "2-7", "3-1"};
    std::string page = "<html><body>\r\n";
    page.reserve(listings * (bytesPerListing ? bytesPerListing : 300));
    char buf[512];
    unsigned x = seed;
    auto next = [&] { return x = x * 1103515245u + 12345u; };
    for (std::size_t i = 0; i < listings; ++i) {
        const char* dest = (next() >> 16) % 3 == 0 ? destination : kDests[(x >> 8) % 4];
        const char* date = kDates[(next() >> 16) % 4];
        const std::size_t start = page.size();
        std::snprintf(buf, sizeof buf,
                      "<div class=\"ticket\">\r\n  <h3>北京-%s %s G%zu 二等座 转让</h3>\r\n"
                      "  <a href=\"http://tickets.example.com/item/%u%zu\">详情</a>\r\n"
                      "  <span class=\"tel\">1%02u-%04u-%04zu</span>\r\n  <p>原价转让 %zu</p>\r\n",
                      dest, date, i % 9000, seed, i, (next() >> 16) % 100, (next() >> 16) % 10000, i % 10000, i);
        page += buf;
        while (bytesPerListing && page.size() - start + 24 < bytesPerListing)
            page += "  <!-- filler filler filler filler filler filler filler -->\r\n";
        page += "</div><!-- /ticket -->\r\n";
    }
    page += "</body></html>\r\n";
    return page;
}

} // namespace tw::bench
