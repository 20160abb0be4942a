#!/usr/bin/env python3
"""The whole command-line search on five kinds of listing page against `grep -cE` of the title pattern.

Pages of LISTINGS listings (7 lines each, 4 column rules, 50 keyword lines) of five kinds: formatted
HTML, minified HTML read with `breaktags`, JSON read with `json`, GBK read with `pagecharset=gbk`, and
HTML with character references read with `entities`. For each kind, by turns in one run, the whole
process `ticketwatch-cli search --page FILE ...` and `cat FILE | grep -cE TITLE` (through a pipe: grep
stops at its first match when its output is /dev/null) over the same listings' bytes (the formatted
bytes for the minified page, whose one line grep would count once; the GBK bytes and pattern under
LC_ALL=C for the GBK page). Prints the medians, their ratio and the peak memory of the search (from
/usr/bin/time -f %M) over the page's bytes.

    bench/page-kinds.py BUILD_DIR [--listings N] [--rounds N] [--work DIR] [--kinds TEXT]
    bench/page-kinds.py --twins DIR [--listings N]   # only writes the pages, profiles and keywords

BUILD_DIR is a build folder (its src/ticketwatch-cli is used) or the program itself. The pages are
made once per size in --work (default /tmp/tw-page-kinds-N) and kept for the next run.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

FROM_CITY = "北京"
TO_CITY = "上海"
DATE = "2-5"
TITLE_PATTERN = FROM_CITY + "-" + TO_CITY + ".*" + DATE

PROFILE_HEAD = """[datevalidcol]
validtitlecol=0
excludeurlcol=1
excludetelephonecol=2

[blockset]
startkey={start}
endkey={end}
dataurl=http://127.0.0.1/piao/[DESCITY].html?from=[FROMCITY]

[columsrules]
ruleformat=^(\\d+|\\*)\\|([^|]*)\\|(.*)$
rulsnum=4
{rules}
[colsvaluereplace]
rulsnum=1
0=2|-|

[dataexclude]
ruleformat=^(\\d+)\\|(.*)$
rulsnum=2
0=0|求购
1=3|已售出
"""

HTML_KEYS = {"start": '<div class="ticket">', "end": "<!-- /ticket -->"}
FORMATTED_RULES = ('0=1|$1|<h3>(.*)</h3>\n1=2|http://$1|href="http://([^"]*)"\n2=3|$1|class="tel">([^<]*)<\n'
                   "3=4|$1|<p>(.*)</p>\n")
BROKEN_RULES = ('0=*|$1|<h3>([^<]*)\n1=*|http://$1|href="http://([^"]*)"\n2=*|$1|class="tel">([^<]*)\n'
                "3=*|$1|<p>([^<]*)\n")
JSON_RULES = "0=*|$1|^title=(.*)\n1=*|http://$1|^url=http://(.*)\n2=*|$1|^tel=(.*)\n3=*|$1|^note=(.*)\n"

# kind: (page file, profile options, column rules, keys)
KINDS = {
    "formatted HTML": ("formatted.html", "", FORMATTED_RULES, HTML_KEYS),
    "minified + breaktags": ("minified.html", "breaktags=1\nanyline=1\n", BROKEN_RULES, HTML_KEYS),
    "JSON + json": ("listings.json", "json=list\nanyline=1\n", JSON_RULES, {"start": "{", "end": "}"}),
    "GBK + pagecharset=gbk": ("gbk.html", "pagecharset=gbk\n", FORMATTED_RULES, HTML_KEYS),
    "entities": ("entities.html", "entities=1\n", FORMATTED_RULES, HTML_KEYS),
}


class Listings:
    """The same pseudo-random listings for every kind: about a third to the searched destination."""

    DESTS = ["上海", "广州", "深圳", "杭州"]
    DATES = ["2-5", "2-6", "2-7", "3-1"]
    KINDS = ["二等座 转让", "一等座", "卧铺 两张", "求购 二等座"]

    def __init__(self, count):
        self.count = count

    def __iter__(self):
        x = 1

        def step():
            nonlocal x
            x = (x * 1103515245 + 12345) % 2**32
            return x >> 16

        for i in range(self.count):
            dest = TO_CITY if step() % 3 == 0 else self.DESTS[(x >> 8) % 4]
            date = self.DATES[step() % 4]
            kind = self.KINDS[step() % 4]
            tel = "1%02d-%04d-%04d" % (step() % 100, step() % 10000, i % 10000)
            note = "原价转让 %d" % i + (" 已售出" if step() % 7 == 0 else "")
            yield {
                "title": "%s-%s %s G%d %s" % (FROM_CITY, dest, date, i % 9000, kind),
                "url": "http://tickets.example.com/item/%d" % i,
                "tel": tel,
                "note": note,
                "i": i,
            }


def FormattedListing(l):
    return ('<div class="ticket">\r\n  <h3>%s</h3>\r\n  <a href="%s">详情</a>\r\n  <span class="tel">%s</span>\r\n'
            "  <p>%s</p>\r\n  <!-- filler filler filler filler filler filler filler -->\r\n"
            "</div><!-- /ticket -->\r\n" % (l["title"], l["url"], l["tel"], l["note"]))


def MinifiedListing(l):
    return "".join(part.strip() for part in FormattedListing(l).split("\r\n"))


def EntitiesListing(l):
    # References in the link, the link text and the note; the title stays as written so that grep
    # counts the same titles.
    return ('<div class="ticket">\r\n  <h3>%s</h3>\r\n  <a href="%s?from=bj&amp;to=sh">详情&nbsp;&gt;&gt;</a>\r\n'
            '  <span class="tel">%s</span>\r\n  <p>%s&nbsp;&#x4e0a;&#19978;&amp;&quot;下&quot;</p>\r\n'
            "  <!-- filler filler filler filler filler filler filler -->\r\n"
            "</div><!-- /ticket -->\r\n" % (l["title"], l["url"], l["tel"], l["note"]))


def JsonListing(l):
    return ('{"title":"%s","url":"%s","tel":"%s","note":"%s","seller":{"verified":true},"price":%d.5},\n'
            % (l["title"], l["url"], l["tel"], l["note"], 100 + l["i"] % 900))


def WritePages(folder, count):
    os.makedirs(folder, exist_ok=True)
    head = '<!DOCTYPE html>\r\n<html><head><meta charset="%s"><title>车票</title></head><body>\r\n'
    tail = "</body></html>\r\n"
    files = {name: open(os.path.join(folder, name + ".tmp"), "wb") for name, *_ in KINDS.values()}
    files["formatted.html"].write((head % "utf-8").encode())
    files["minified.html"].write((head % "utf-8").replace("\r\n", "").encode())
    files["gbk.html"].write((head % "gbk").encode("gbk"))
    files["entities.html"].write((head % "utf-8").encode())
    files["listings.json"].write(b'{"total":%d,"list":[\n' % count)
    for n, l in enumerate(Listings(count)):
        formatted = FormattedListing(l)
        files["formatted.html"].write(formatted.encode())
        files["minified.html"].write(MinifiedListing(l).encode())
        files["gbk.html"].write(formatted.encode("gbk"))
        files["entities.html"].write(EntitiesListing(l).encode())
        json = JsonListing(l)
        files["listings.json"].write((json if n + 1 < count else json.replace("},\n", "}\n")).encode())
    for name in ("formatted.html", "gbk.html", "entities.html"):
        files[name].write(tail.encode())
    files["minified.html"].write(tail.replace("\r\n", "").encode())
    files["listings.json"].write(b"]}\n")
    for name, f in files.items():
        f.close()
        os.replace(os.path.join(folder, name + ".tmp"), os.path.join(folder, name))


def WriteProfiles(folder):
    """The profile of each kind and the keywords, written afresh each run (the pages are kept)."""
    for kind, (page, options, rules, keys) in KINDS.items():
        profile = PROFILE_HEAD.format(rules=rules, **keys) + ("\n[options]\n" + options if options else "")
        with open(os.path.join(folder, ProfileName(page)), "w", encoding="utf-8") as f:
            f.write("; " + kind + "\n" + profile)
    with open(os.path.join(folder, "keywords.txt"), "w", encoding="utf-8") as f:
        f.write("".join("keyword%d.example.com\n" % k for k in range(49)) + "item/10\n")


def ProfileName(page):
    return "function-" + page.split(".")[0] + ".ini"


def SearchCommand(cli, folder, page):
    return [cli, "search", "--profile", os.path.join(folder, ProfileName(page)), "--from", FROM_CITY, "--to", TO_CITY,
            "--date", DATE, "--keywords", os.path.join(folder, "keywords.txt"), "--page", os.path.join(folder, page)]


def TimeOurs(command):
    """Seconds, peak kilobytes and the line the search ends with (its count of hits)."""
    with tempfile.NamedTemporaryFile("r") as peak:
        start = time.perf_counter()
        done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak.name] + command, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, env=dict(os.environ, LC_ALL="C.UTF-8"))
        seconds = time.perf_counter() - start
        kilobytes = int(peak.read().split()[-1])
    if done.returncode != 0:
        sys.exit("the search failed: " + done.stderr.decode(errors="replace"))
    return seconds, kilobytes, done.stderr.decode(errors="replace").strip().splitlines()[-1]


def TimeGrep(path, pattern, locale):
    """Seconds and grep's count; 'pattern' is bytes (in the page's character set)."""
    start = time.perf_counter()
    done = subprocess.run([b"sh", b"-c", b'cat "$1" | grep -cE "$2"', b"sh", path.encode(), pattern],
                          stdout=subprocess.PIPE, env=dict(os.environ, LC_ALL=locale))
    return time.perf_counter() - start, done.stdout.decode().strip()


def Main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build", nargs="?", help="a build folder or the ticketwatch-cli program")
    parser.add_argument("--listings", type=int, default=200000)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--work", help="where the pages are made and kept")
    parser.add_argument("--twins", help="only write the pages, profiles and keywords into this folder")
    parser.add_argument("--kinds", default="", help="only the kinds whose name holds this text (json, gbk, ...)")
    args = parser.parse_args()
    if args.twins:
        WritePages(args.twins, args.listings)
        WriteProfiles(args.twins)
        return
    if not args.build:
        parser.error("a build folder or the ticketwatch-cli program is needed")
    cli = args.build
    if os.path.isdir(cli):
        cli = os.path.join(cli, "src", "ticketwatch-cli")
    folder = args.work or os.path.join(tempfile.gettempdir(), "tw-page-kinds-%d" % args.listings)
    if not all(os.path.exists(os.path.join(folder, page)) for page, *_ in KINDS.values()):
        print("making the pages in", folder, file=sys.stderr)
        WritePages(folder, args.listings)
    WriteProfiles(folder)
    rows = []
    for kind, (page, *_) in KINDS.items():
        if args.kinds.lower() not in kind.lower():
            continue
        path = os.path.join(folder, page)
        grepPath, pattern, locale = path, TITLE_PATTERN.encode(), "C.UTF-8"
        if page == "minified.html":
            grepPath = os.path.join(folder, "formatted.html")
        if page == "gbk.html":
            pattern, locale = TITLE_PATTERN.encode("gbk"), "C"
        ours, grep, peaks = [], [], []
        for _ in range(args.rounds):
            seconds, kilobytes, hits = TimeOurs(SearchCommand(cli, folder, page))
            ours.append(seconds)
            peaks.append(kilobytes)
            seconds, count = TimeGrep(grepPath, pattern, locale)
            grep.append(seconds)
        size = os.path.getsize(path)
        rows.append((kind, size, statistics.median(ours), statistics.median(grep), max(peaks), hits, count))
    print("%d listings, %d rounds by turns; load average %s; %d processors this process may use (a large page is judged on up to 8)"
          % (args.listings, args.rounds, " ".join("%.2f" % v for v in os.getloadavg()), len(os.sched_getaffinity(0))))
    print()
    print("| page | ours / grep -cE | peak memory / page bytes | ours s | grep -cE s | peak MB | result | grep lines |")
    print("|---|---|---|---|---|---|---|---|")
    for kind, size, ours, grep, peak, hits, count in rows:
        print("| %s, %.1f MB | %.1f | %.2f | %.3f | %.3f | %.1f | %s | %s |" % (
            kind, size / 1e6, ours / grep, peak * 1024 / size, ours, grep, peak / 1024, hits, count))


if __name__ == "__main__":
    Main()
