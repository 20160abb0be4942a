#!/usr/bin/env bash
# Soak run of the headless watcher (not a test): ticketwatch-cli watch --every 1 against a local
# page with 300 listings, every run announcing all of them and sending its push to the same local
# server. Prints the watcher's resident memory (VmRSS) and open files (/proc/PID/fd) after a short
# warm-up and at the end, a sample every minute in between, then ends it with SIGTERM.
#
# Usage: scripts/watch-soak.sh [BUILD_DIR] [SECONDS]     (defaults: build 600)
# Only 127.0.0.1 is used; the page server is Python's http.server on a free port.
set -euo pipefail
build=${1:-build}
seconds=${2:-600}
root=$(cd "$(dirname "$0")/.." && pwd)
cli=$(cd "$build" && pwd)/src/ticketwatch-cli
[ -x "$cli" ] || { echo "no $cli: build first" >&2; exit 1; }

work=$(mktemp -d /tmp/tw-soak-XXXXXX)
server_pid= push_pid= watcher_pid=
cleanup() {
    [ -n "$watcher_pid" ] && kill "$watcher_pid" 2>/dev/null || true
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
    [ -n "$push_pid" ] && kill "$push_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/site"
{
    echo '<html><body>'
    for i in $(seq 1 300); do
        printf '<div class="ticket">\n  <h3>北京-上海 2-5 G%d 二等座</h3>\n' "$i"
        printf '  <a href="http://tickets.example.com/item/%d">详情</a>\n' "$i"
        printf '  <span class="tel">138-%04d-%04d</span>\n  <p>"硬卧" & #%d</p>\n</div><!-- /ticket -->\n' \
            $((i / 100)) "$i" "$i"
    done
    echo '</body></html>'
} >"$work/site/list.html"
mkdir -p "$work/pushed"
echo ok >"$work/pushed/push"

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
serve() { # FOLDER PORT: serves the folder on 127.0.0.1 in the background
    (cd "$1" && exec python3 -m http.server --bind 127.0.0.1 "$2" >/dev/null 2>&1) &
    for _ in $(seq 100); do
        python3 -c "import socket; socket.create_connection(('127.0.0.1', $2), 1)" 2>/dev/null && break
        sleep 0.1
    done
}
# The pages and the push service are two servers, as on the internet.
port=$(free_port)
serve "$work/site" "$port"
server_pid=$!
push_port=$(free_port)
serve "$work/pushed" "$push_port"
push_pid=$!

sed "s|^dataurl=.*|dataurl=http://127.0.0.1:$port/list.html?to=[DESCITY]\&from=[FROMCITY]|" \
    "$root/examples/function.ini" >"$work/function.ini"
cat >>"$work/function.ini" <<INI

[alerts]
notifyurl=http://127.0.0.1:$push_port/push?n=[COUNT]&t=[TEXT]
INI

LC_ALL=C.UTF-8 "$cli" watch --profile "$work/function.ini" --from 北京 --to 上海 --date 2-5 --every 1 \
    >"$work/out" 2>"$work/err" &
watcher_pid=$!

rss() { awk '/^VmRSS/ {print $2}' "/proc/$watcher_pid/status"; }
fds() { ls "/proc/$watcher_pid/fd" | wc -l; }
runs() { grep -c '^--------------------------------$' "$work/out" | awk '{print int($1 / 301)}'; }

echo "load: $(uptime)"
sleep 10
rss0=$(rss) fds0=$(fds) runs0=$(runs)
echo "after warm-up (10 s): runs=$runs0 rss=${rss0} kB fds=$fds0"
start=$(date +%s)
while [ $(( $(date +%s) - start )) -lt "$seconds" ]; do
    sleep $(( seconds < 60 ? seconds : 60 ))
    echo "t=$(( $(date +%s) - start + 10 )) s: runs=$(runs) rss=$(rss) kB fds=$(fds)"
done
rss1=$(rss) fds1=$(fds) runs1=$(runs)
kill -TERM "$watcher_pid"
status=0
wait "$watcher_pid" || status=$?
watcher_pid=
echo "end: runs=$runs1 rss=${rss1} kB fds=$fds1; exit status after SIGTERM: $status"
echo "growth after warm-up: rss $(( rss1 - rss0 )) kB, open files $(( fds1 - fds0 ))"
echo "standard error lines: $(wc -l <"$work/err") (distinct: $(sort -u "$work/err" | tr '\n' ' '))"
echo "load: $(uptime)"
