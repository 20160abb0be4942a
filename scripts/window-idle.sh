#!/usr/bin/env bash
# The window's cost between automatic runs: the Qt window (offscreen) with the automatic search on
# every INTERVAL seconds against the example site from a private nginx, its system calls counted
# with strace -c -f over SECONDS seconds once it has started. Prints strace's table; the waits
# (poll, ppoll, futex, ...) are its wake-ups.
# Usage: scripts/window-idle.sh [BUILD] [SECONDS] [INTERVAL]   (BUILD with TW_BUILD_UI=ON; an
# INTERVAL of "off" leaves the automatic search off, for the window's own idle cost)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/nginx-conf.sh"
build=$(cd "${1:-build}" && pwd)
seconds=${2:-60}
interval=${3:-30}
window="$build/src/ui/ticketwatch"
[ -x "$window" ] || { echo "window-idle: no window program at $window" >&2; exit 1; }

work=$(mktemp -d /tmp/tw-window-idle-XXXXXX)
nginx_pid="" window_pid=""
cleanup() {
    for pid in $window_pid $nginx_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
write_nginx_conf "$work/nginx" off "    server {
        listen 127.0.0.1:$port;
        root $root/examples/site;
    }"
nginx -e "$work/nginx/error.log" -p "$work/nginx" -c "$work/nginx/nginx.conf" &
nginx_pid=$!
for _ in $(seq 50); do
    curl -fsS -o /dev/null "http://127.0.0.1:$port/index.html" 2>/dev/null && break
    sleep 0.1
done

# The program folder: the window, its profile and its settings, the automatic search switched on.
app="$work/app"
mkdir -p "$app"
cp "$window" "$app/ticketwatch"
sed "s/127\.0\.0\.1:8080/127.0.0.1:$port/" "$root/examples/function.ini" >"$app/function.ini"
{
    sed -n 1,3p "$root/examples/config.dat"
    if [ "$interval" = off ]; then printf '0\r\n60\r\n'; else printf '1\r\n%s\r\n' "$interval"; fi
    tail -n +6 "$root/examples/config.dat"
} >"$app/config.dat"

QT_QPA_PLATFORM=offscreen "$app/ticketwatch" >"$work/window.log" 2>&1 &
window_pid=$!
sleep 5 # started, first automatic run done
timeout -s INT "$seconds" strace -f -c -o "$work/strace.txt" -p "$window_pid" || true
echo "window-idle: the window with the automatic search every $interval s, $seconds s under strace -c -f"
cat "$work/strace.txt"
