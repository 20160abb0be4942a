#!/usr/bin/env python3
"""A whole `ticketwatch-cli search` of a listing page fetched from nginx against `curl` fetching it.

The page is the formatted HTML page of bench/page-kinds.py (its listings, profile and keywords), about
50 MB at the default --listings. A private nginx on 127.0.0.1 serves it plain, gzip-coded (the page
compressed once, sent with "Content-Encoding: gzip") and over TLS (a self-signed certificate made
here, trusted through SSL_CERT_FILE by our search and --cacert by curl). For each way, by turns in
one run: our search fetching the page from its profile's dataurl (with compress=1 for gzip, https=1
for TLS), which also reads and judges the page, and `curl -s -o /dev/null` (`--compressed` for gzip),
which throws the page away; both as whole processes. The search of the same page read from its file
(`--page`) is timed too: what the search costs apart from the fetch. Prints the medians, their
ratios, the load average before and after, and whether every search printed the same result list
as the search of the file.

    bench/fetch-vs-curl.py BUILD_DIR... [--listings N] [--rounds N] [--work DIR] [--ways TEXT]

BUILD_DIR is a build folder (its src/ticketwatch-cli is used) or the program itself; with several
(a build before a change and one after), each takes its turn in every round and has its own column.
The page is made once per size in --work (default /tmp/tw-fetch-vs-curl-N) and kept for the next run.
"""

import argparse
import gzip
import importlib.util
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))


def PageKinds():
    sys.dont_write_bytecode = True # no __pycache__ beside the benchmarks
    spec = importlib.util.spec_from_file_location("page_kinds", os.path.join(HERE, "page-kinds.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def WritePage(kinds, folder, count):
    """The formatted page and its gzip-coded twin under folder/html, made once."""
    html = os.path.join(folder, "html")
    page = os.path.join(html, "page.html")
    coded = os.path.join(html, "gz", "page.html")
    if os.path.exists(page) and os.path.exists(coded):
        return page
    os.makedirs(os.path.join(html, "gz"), exist_ok=True)
    head = '<!DOCTYPE html>\r\n<html><head><meta charset="utf-8"><title>车票</title></head><body>\r\n'
    with open(page + ".tmp", "wb") as f:
        f.write(head.encode())
        for listing in kinds.Listings(count):
            f.write(kinds.FormattedListing(listing).encode())
        f.write("</body></html>\r\n".encode())
    with open(page + ".tmp", "rb") as source, gzip.open(coded + ".tmp", "wb", compresslevel=6) as target:
        shutil.copyfileobj(source, target, 1 << 20)
    os.replace(coded + ".tmp", coded)
    os.replace(page + ".tmp", page)
    return page


def MakeCertificate(folder):
    """A self-signed certificate for 127.0.0.1 and its key: the server's and the clients' trust."""
    cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                    "-keyout", key, "-out", cert], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return cert, key


def FreePort():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


NGINX_CONF = """daemon off;
master_process off;
worker_processes 1;
pid {dir}/nginx.pid;
error_log {dir}/error.log;
events {{ worker_connections 64; }}
http {{
    access_log off;
    client_body_temp_path {dir}/body;
    proxy_temp_path {dir}/proxy;
    fastcgi_temp_path {dir}/fastcgi;
    uwsgi_temp_path {dir}/uwsgi;
    scgi_temp_path {dir}/scgi;
    types {{ text/html html; }}
    charset utf-8;
    sendfile on;
    server {{
        listen 127.0.0.1:{port};
        listen 127.0.0.1:{tls} ssl;
        ssl_certificate {cert};
        ssl_certificate_key {key};
        root {root};
        location /gz/ {{ add_header Content-Encoding gzip; }}
    }}
}}
"""


class Nginx:
    def __init__(self, root, cert, key):
        self.dir = tempfile.mkdtemp(prefix="tw-fetch-nginx-")
        self.port, self.tls = FreePort(), FreePort()
        with open(os.path.join(self.dir, "nginx.conf"), "w") as f:
            f.write(NGINX_CONF.format(dir=self.dir, port=self.port, tls=self.tls, cert=cert, key=key, root=root))
        self.process = subprocess.Popen(["nginx", "-e", os.path.join(self.dir, "error.log"), "-p", self.dir, "-c",
                                         os.path.join(self.dir, "nginx.conf")])
        deadline = time.time() + 5
        while True:
            try:
                urllib.request.urlopen("http://127.0.0.1:%d/gz/page.html" % self.port, timeout=1).close()
                return
            except OSError:
                if time.time() > deadline or self.process.poll() is not None:
                    self.Stop()
                    sys.exit("nginx did not start: " + open(os.path.join(self.dir, "error.log")).read())
                time.sleep(0.1)

    def Stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


def WriteProfile(kinds, folder, name, url, options):
    rules = kinds.FORMATTED_RULES
    profile = kinds.PROFILE_HEAD.format(rules=rules, **kinds.HTML_KEYS).replace(
        "dataurl=http://127.0.0.1/piao/[DESCITY].html?from=[FROMCITY]", "dataurl=" + url)
    path = os.path.join(folder, name)
    with open(path, "w", encoding="utf-8") as f:
        f.write(profile + ("\n[options]\n" + options if options else ""))
    return path


def Run(command, env):
    """Seconds and the process's standard output; exits when the process fails."""
    start = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    seconds = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit("%s failed: %s" % (command[0], done.stderr.decode(errors="replace")))
    return seconds, done.stdout


def Uptime():
    return subprocess.run(["uptime"], stdout=subprocess.PIPE, text=True).stdout.strip()


def Main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("builds", nargs="+", help="build folders or ticketwatch-cli programs")
    parser.add_argument("--listings", type=int, default=172000)
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--work", help="where the page is made and kept")
    parser.add_argument("--ways", default="", help="only the ways whose name holds this text (plain, gzip, https)")
    args = parser.parse_args()
    clis = [os.path.join(b, "src", "ticketwatch-cli") if os.path.isdir(b) else b for b in args.builds]
    kinds = PageKinds()
    folder = args.work or os.path.join(tempfile.gettempdir(), "tw-fetch-vs-curl-%d" % args.listings)
    os.makedirs(folder, exist_ok=True)
    page = WritePage(kinds, folder, args.listings)
    cert, key = MakeCertificate(folder)
    keywords = os.path.join(folder, "keywords.txt")
    with open(keywords, "w", encoding="utf-8") as f: # as bench/page-kinds.py writes them
        f.write("".join("keyword%d.example.com\n" % k for k in range(49)) + "item/10\n")
    server = Nginx(os.path.join(folder, "html"), cert, key)
    try:
        plain = "http://127.0.0.1:%d/page.html" % server.port
        coded = "http://127.0.0.1:%d/gz/page.html" % server.port
        secure = "https://127.0.0.1:%d/page.html" % server.tls
        ways = [
            ("plain", plain + "?to=[DESCITY]", "", plain, []),
            ("gzip", coded + "?to=[DESCITY]", "compress=1\n", coded, ["--compressed"]),
            ("https", secure + "?to=[DESCITY]", "https=1\n", secure, ["--cacert", cert]),
        ]
        env = dict(os.environ, LC_ALL="C.UTF-8", SSL_CERT_FILE=cert)
        def Search(cli):
            return [cli, "search", "--from", kinds.FROM_CITY, "--to", kinds.TO_CITY, "--date", kinds.DATE,
                    "--keywords", keywords, "--profile"]

        fileProfile = WriteProfile(kinds, folder, "function-file.ini", plain, "")
        _, expected = Run(Search(clis[0]) + [fileProfile, "--page", page], env)
        before = Uptime()
        rows = []
        fromFile = [[] for _ in clis]
        for name, dataurl, options, url, curlOptions in ways:
            if args.ways.lower() not in name:
                continue
            profile = WriteProfile(kinds, folder, "function-%s.ini" % name, dataurl, options)
            ours, curl, same = [[] for _ in clis], [], True
            for round in range(args.rounds):
                # By turns, the order turned round every other round: curl, then each of ours.
                order = list(range(len(clis) + 1))
                if round % 2:
                    order.reverse()
                for which in order:
                    if which < len(clis):
                        seconds, out = Run(Search(clis[which]) + [profile], env)
                        ours[which].append(seconds)
                        same = same and out == expected
                    else:
                        seconds, _ = Run(["curl", "-s", "-o", "/dev/null"] + curlOptions + [url], env)
                        curl.append(seconds)
                for which, cli in enumerate(clis):
                    seconds, out = Run(Search(cli) + [fileProfile, "--page", page], env)
                    fromFile[which].append(seconds)
                    same = same and out == expected
            rows.append((name, [statistics.median(o) for o in ours], statistics.median(curl), same))
        after = Uptime()
    finally:
        server.Stop()
    print("page: %.1f MB, %d listings (gzip-coded: %.1f MB); %d rounds by turns; %d processors this process may use (a large "
          "page is judged on up to 8)" % (
        os.path.getsize(page) / 1e6, args.listings, os.path.getsize(os.path.join(folder, "html", "gz", "page.html")) /
        1e6, args.rounds, len(os.sched_getaffinity(0))))
    print("before: " + before)
    print("after:  " + after)
    for n, cli in enumerate(clis):
        print("ours %d: %s; the search of the page read from its file (--page): median %.3f s" % (
            n + 1, cli, statistics.median(fromFile[n])))
    print()
    names = ["ours %d" % (n + 1) for n in range(len(clis))]
    print("| fetch | " + " | ".join(n + " s" for n in names) + " | curl s | " +
          " | ".join(n + " / curl" for n in names) + " | result lists as from the file |")
    print("|---|" + "---|" * (2 * len(clis) + 2))
    for name, ours, curl, same in rows:
        print("| %s | %s | %.3f | %s | %s |" % (name, " | ".join("%.3f" % o for o in ours), curl,
                                              " | ".join("%.2f" % (o / curl) for o in ours),
                                              "same" if same else "DIFFERENT"))
    if not all(same for *_, same in rows):
        sys.exit(1)


if __name__ == "__main__":
    Main()
