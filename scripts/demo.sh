#!/usr/bin/env bash
# `make run`: the window over the bundled example site. Starts nginx on 127.0.0.1 (a free port,
# its configuration in a temporary folder) serving examples/site, lays out a program folder with
# the example site profile pointed at that server and the example settings (departure, destinations,
# dates, keywords), and starts the window: one press of 手动搜索数据 shows the hits and the balloon.
# Without a display the same search runs with `ticketwatch-cli search` and prints the hits.
# The server is stopped either way.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/nginx-conf.sh"
build=$(cd "${1:-build}" && pwd)
window="$build/src/ui/ticketwatch"
cli="$build/src/ticketwatch-cli"
examples="$root/examples"

work=$(mktemp -d)
nginx_pid=""
cleanup() {
    if [ -n "$nginx_pid" ]; then
        kill "$nginx_pid" 2>/dev/null || true
        wait "$nginx_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

# nginx in the foreground as one process of the calling user, everything under $work.
start_nginx() {
    local port=$1
    write_nginx_conf "$work/nginx" off "    server {
        listen 127.0.0.1:$port;
        root $examples/site;
    }"
    nginx -e "$work/nginx/error.log" -p "$work/nginx" -c "$work/nginx/nginx.conf" &
    nginx_pid=$!
    for _ in $(seq 50); do
        if curl -fsS -o /dev/null "http://127.0.0.1:$port/index.html" 2>/dev/null; then
            return 0
        fi
        kill -0 "$nginx_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
    nginx_pid=""
    return 1
}

port=""
for _ in $(seq 20); do
    candidate=$((20000 + RANDOM % 40000))
    # Skip a port that something already answers on.
    (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null && continue
    if start_nginx "$candidate"; then
        port=$candidate
        break
    fi
done
[ -n "$port" ] || { echo "demo: could not start nginx on 127.0.0.1" >&2; cat "$work/nginx/error.log" >&2 || true; exit 1; }
echo "demo: example site served at http://127.0.0.1:$port/"

# The program folder: the program, its site profile and its settings side by side.
app="$work/app"
mkdir -p "$app"
sed "s/127\.0\.0\.1:8080/127.0.0.1:$port/" "$examples/function.ini" >"$app/function.ini"
cp "$examples/config.dat" "$app/config.dat"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    cp "$window" "$app/ticketwatch"
    echo "demo: starting the window; press 手动搜索数据 to search, close it to end the demo"
    "$app/ticketwatch"
else
    echo "demo: no display (DISPLAY and WAYLAND_DISPLAY are unset); running the same search with ticketwatch-cli"
    # The settings file's lines: departure, destinations, dates, flag, interval, keywords.
    mapfile -t lines < <(tr -d '\r' <"$app/config.dat")
    tail -n +6 <(tr -d '\r' <"$app/config.dat") >"$app/keywords.txt"
    echo "demo: ticketwatch-cli search --from '${lines[0]}' --to '${lines[1]}' --date '${lines[2]}'"
    "$cli" search --profile "$app/function.ini" --from "${lines[0]}" --to "${lines[1]}" --date "${lines[2]}" \
        --keywords "$app/keywords.txt"
fi
