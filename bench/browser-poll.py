#!/usr/bin/env python3
"""The cost of one poll through the browser ([options] browser=1) beside a plain fetch of the same
listings: `ticketwatch-cli search` against a site on 127.0.0.1 whose list page is a frame that a
script fills from a JSON API (the browser) and a formatted page with the same listings (plain),
run by turns, each figure the median of the runs: wall seconds of the whole poll (the browser's
start and end included).

Usage: bench/browser-poll.py [BUILD] [RUNS]   (BUILD defaults to build, RUNS to 9)
"""
import http.server
import json
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

build = sys.argv[1] if len(sys.argv) > 1 else "build"
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 9
cli = os.path.join(build, "src", "ticketwatch-cli")
LISTINGS = 50

items = [{"title": f"北京-上海 12-25 第{i}张", "url": f"http://piao/{i}", "tel": f"138000{i:05d}"} for i in range(LISTINGS)]
listing = ('<div class="ticket">\n<h3>{title}</h3>\n<a href="{url}">详情</a>\n<span class="tel">{tel}</span>\n'
           '</div><!-- /ticket -->\n')
plain = ("<html><body>\n" + "".join(listing.format(**x) for x in items) + "</body></html>\n").encode()
frame = ("""<!doctype html><html><head><meta charset="utf-8"></head><body><div id="app"></div><script>
fetch('/api' + location.search).then(r => r.json()).then(d => {
  document.getElementById('app').innerHTML = d.items.map(x => '<div class="tic' + 'ket">\\n<h3>' + x.title +
    '</h3>\\n<a href="' + x.url + '">详情</a>\\n<span class="tel">' + x.tel + '</span>\\n</div><!-- /tic' + 'ket -->\\n').join('');
});
</script></body></html>
""").encode()
api = json.dumps({"items": items}, ensure_ascii=False).encode()


class Site(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = plain if self.path.startswith("/plain") else frame if self.path.startswith("/frame") else api
        kind = "application/json" if body is api else "text/html; charset=utf-8"
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Site)
threading.Thread(target=server.serve_forever, daemon=True).start()
base = f"http://127.0.0.1:{server.server_port}"
folder = tempfile.mkdtemp(prefix="tw-browser-bench-")


def profile(kind, options):
    path = os.path.join(folder, kind, "function.ini")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write("[datevalidcol]\nvalidtitlecol=0\nexcludeurlcol=1\nexcludetelephonecol=2\n"
                f"[blockset]\nstartkey=<div class=\"ticket\">\nendkey=<!-- /ticket -->\n"
                f"dataurl={base}/{kind}?from=[FROMCITY]&to=[DESCITY]\n"
                "[columsrules]\nruleformat=^(\\d+)\\|([^|]*)\\|(.*)$\nrulsnum=3\n"
                "0=1|$1|<h3>(.*)</h3>\n1=2|$1|href=\"([^\"]*)\"\n2=3|$1|class=\"tel\">([^<]*)<\n"
                "[colsvaluereplace]\nrulsnum=0\n[dataexclude]\nrulsnum=0\n[options]\n" + options)
    return path


commands = {
    "plain": profile("plain", ""),
    "browser": profile("frame", "browser=1\n"),
}
figures = {name: {"wall": []} for name in commands}
for _ in range(runs):
    for name, path in commands.items():
        start = time.monotonic()
        done = subprocess.run([cli, "search", "--profile", path, "--from", "北京", "--to", "上海", "--date", "12-25"],
                              capture_output=True)
        wall = time.monotonic() - start
        hits = done.stdout.count("北京-上海".encode())
        if done.returncode != 0 or hits != LISTINGS:
            sys.exit(f"{name}: exit {done.returncode}, {hits} hits: {done.stderr.decode(errors='replace')}")
        figures[name]["wall"].append(wall)
print(f"{LISTINGS} listings, {runs} runs each by turns; load average {os.getloadavg()[0]:.2f}")
print(f"{'':10}{'wall s (median)':>18}{'min':>8}{'max':>8}")
for name, f in figures.items():
    print(f"{name:10}{statistics.median(f['wall']):18.3f}{min(f['wall']):8.3f}{max(f['wall']):8.3f}")
ratio = statistics.median(b / p for b, p in zip(figures["browser"]["wall"], figures["plain"]["wall"]))
print(f"browser / plain, pair by pair: {ratio:.1f}x")
