#!/usr/bin/env python3
"""Whole-process speed of `ticketwatch-cli search` on the search benchmark's workload: three saved
pages of LISTINGS listings each (the layout of bench/PageGenerator.hpp), four column rules, a
value-replace rule, 50 keywords, three destinations and three dates. Prints the median wall time of
RUNS runs and page MB/s for each CLI given (LABEL=PATH), run in turn, and the peak resident set."""
import os
import statistics
import subprocess
import sys
import tempfile
import time

PROFILE = r"""[datevalidcol]
validtitlecol=0
excludeurlcol=1
excludetelephonecol=2
[blockset]
startkey=<div class="ticket">
endkey=<!-- /ticket -->
dataurl=http://127.0.0.1/piao/[DESCITY].html?from=[FROMCITY]
[columsrules]
ruleformat=^(\d+)\|([^|]*)\|(.*)$
rulsnum=4
0=1|$1|<h3>(.*)</h3>
1=2|http://$1|href="http://([^"]*)"
2=3|$1|class="tel">([^<]*)<
3=4|$1|<p>(.*)</p>
[colsvaluereplace]
rulsnum=1
0=2|-|
[dataexclude]
ruleformat=^(\d+)\|(.*)$
rulsnum=2
0=0|求购
1=3|已售出
"""

DESTS = ["上海", "广州", "深圳", "杭州"]
DATES = ["2-5", "2-6", "2-7", "3-1"]


def page(listings, destination, seed):
    x = seed
    def nxt():
        nonlocal x
        x = (x * 1103515245 + 12345) & 0xFFFFFFFF
        return x
    parts = ["<html><body>\r\n"]
    for i in range(listings):
        dest = destination if (nxt() >> 16) % 3 == 0 else DESTS[(x >> 8) % 4]
        date = DATES[(nxt() >> 16) % 4]
        a, b = (nxt() >> 16) % 100, (nxt() >> 16) % 10000
        parts.append(f'<div class="ticket">\r\n  <h3>北京-{dest} {date} G{i % 9000} 二等座 转让</h3>\r\n'
                     f'  <a href="http://tickets.example.com/item/{seed}{i}">详情</a>\r\n'
                     f'  <span class="tel">1{a:02d}-{b:04d}-{i % 10000:04d}</span>\r\n  <p>原价转让 {i}</p>\r\n'
                     '</div><!-- /ticket -->\r\n')
    parts.append("</body></html>\r\n")
    return "".join(parts).encode()


def main():
    listings = int(os.environ.get("LISTINGS", "200000"))
    runs = int(os.environ.get("RUNS", "5"))
    clis = [a.rpartition("=")[::2] for a in sys.argv[1:]] or [("this", "build-bench/src/ticketwatch-cli")]
    with tempfile.TemporaryDirectory() as d:
        with open(f"{d}/function.ini", "w") as f:
            f.write(PROFILE)
        with open(f"{d}/keywords.txt", "w") as f:
            f.write("".join(f"keyword{k}.example.com\n" for k in range(50)))
        pages, total = [], 0
        for n, dest in enumerate(["上海", "广州", "深圳"]):
            body = page(listings, dest, n + 1)
            total += len(body)
            pages += ["--page", f"{d}/{n}.html"]
            with open(f"{d}/{n}.html", "wb") as f:
                f.write(body)
        times = {label: [] for label, _ in clis}
        peaks = {label: 0.0 for label, _ in clis}
        for _ in range(runs):
            for label, cli in clis:
                # The peak is read by /usr/bin/time: a child's own figure would start from this
                # script's, since the high-water mark survives the exec.
                start = time.perf_counter()
                subprocess.run(["/usr/bin/time", "-f", "%M", "-o", f"{d}/peak", cli, "search", "--profile",
                                f"{d}/function.ini", "--from", "北京", "--to", "上海|广州|深圳", "--date",
                                "2-5|2-6|3-1", "--keywords", f"{d}/keywords.txt"] + pages,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               env={**os.environ, "LC_ALL": "C.UTF-8"})
                times[label].append(time.perf_counter() - start)
                with open(f"{d}/peak") as f:
                    peaks[label] = max(peaks[label], int(f.read().split()[-1]) / 1024)
        print(f"load average: {' '.join(f'{v:.2f}' for v in os.getloadavg())}")
        print(f"pages: 3 x {listings} listings, {total / 1e6:.1f} MB in all, largest {max(os.path.getsize(p) for p in pages[1::2]) / 1e6:.1f} MB")
        for label, _ in clis:
            m = statistics.median(times[label])
            print(f"{label:10} median {m:.3f} s over {runs} runs  {total / 1e6 / m:.1f} MB/s  "
                  f"peak resident set {peaks[label]:.1f} MB")


if __name__ == "__main__":
    main()
