#!/usr/bin/env bash
# Soak run of the window (not a test, not part of `make test`): the window with its automatic search
# every second against a local page of 300 listings, 119 of them hits, on a virtual X server with a
# notification area, so that every run fills the result list and shows the balloon. Samples the
# window process's resident memory (VmRSS) every 30 s, prints each sample with the number of runs so
# far, and at the end the growth from the sample at the end of the warm-up to the last one.
#
# Usage: scripts/window-soak.sh [--windows] [BUILD_DIR] [SECONDS] [WARMUP_SECONDS]
#   defaults: build (build-windows with --windows), 900, 180. SECONDS counts from the start of the
#   window; the samples of the first WARMUP_SECONDS are printed but left out of the growth.
#   --windows: ticketwatch.exe of a Windows build under Wine (its own prefix, code page 936, a
#   window manager as in test-windows-window.sh); the memory sampled is that of the Wine process
#   running ticketwatch.exe.
# TW_SOAK_WRAPPER (Linux window only): a command the window is started under, e.g.
#   TW_SOAK_WRAPPER="heaptrack -o /tmp/window" scripts/window-soak.sh build 300 60
#   The window is ended with SIGTERM, so the profile's "leaked" allocations are those alive at the end.
# The site is nginx on 127.0.0.1 (a free port); every process the script starts is stopped by its
# process id at the end, also on Ctrl-C.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/nginx-conf.sh"
windows=0
if [ "${1:-}" = --windows ]; then
    windows=1
    shift
fi
build=${1:-$([ "$windows" = 1 ] && echo build-windows || echo build)}
seconds=${2:-900}
warmup=${3:-180}
interval=30
build=$(cd "$build" && pwd)
if [ "$windows" = 1 ]; then
    program="$build/src/winui/ticketwatch.exe"
else
    program="$build/src/ui/ticketwatch"
fi
[ -x "$program" ] || [ -f "$program" ] || { echo "no $program: build first" >&2; exit 1; }
for tool in Xvfb trayer nginx xwininfo; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/install-deps.sh)" >&2; exit 1; }
done

work=$(mktemp -d /tmp/tw-window-soak-XXXXXX)
pids=()
app_pid="" rss_pid=""
cleanup() {
    # The window first (under a wrapper or Wine it is not the process started), then its starter.
    if [ -n "$rss_pid" ] && [ "$rss_pid" != "$app_pid" ]; then
        kill "$rss_pid" 2>/dev/null || true
    fi
    if [ -n "$app_pid" ]; then
        kill "$app_pid" 2>/dev/null || true
        wait "$app_pid" 2>/dev/null || true
    fi
    if [ "$windows" = 1 ]; then
        WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null || true
    fi
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT INT TERM
# Waits up to $1 seconds for a command to succeed.
wait_for() {
    local end=$(($(date +%s) + $1))
    shift
    until "$@"; do
        (($(date +%s) < end)) || return 1
        sleep 0.1
    done
}

# ---- the page: 300 listings; those of 2-5 that are not sold are the hits (119) ------------------
mkdir -p "$work/site"
{
    echo '<html><body>'
    for i in $(seq 1 300); do
        date=2-5 note="硬卧 #$i"
        ((i % 5 < 2)) || date=2-9
        ((i != 5)) || note="已售出"
        printf '<div class="ticket">\n  <h3>北京-上海 %s G%d 二等座</h3>\n' "$date" "$i"
        printf '  <a href="http://tickets.example.com/item/%d">详情</a>\n' "$i"
        printf '  <span class="tel">138-%04d-%04d</span>\n  <p>%s</p>\n</div><!-- /ticket -->\n' \
            $((i / 100)) "$i" "$note"
    done
    echo '</body></html>'
} >"$work/site/list.html"

start_nginx_site "$work/nginx" "$work/site" "$work/nginx/access.log" list.html ||
    { echo "could not start nginx on 127.0.0.1" >&2; exit 1; }
pids+=("$nginx_pid")
port=$nginx_port
: >"$work/nginx/access.log"

# ---- the X server and the notification area ------------------------------------------------------
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
wait_for 10 test -s "$work/display" || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
if [ "$windows" = 1 ]; then
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    pids+=($!)
fi
trayer --edge bottom --align right --widthtype pixel --width 120 --heighttype pixel --height 32 \
    --transparent false --tint 0xdddddd >"$work/trayer.log" 2>&1 &
pids+=($!)
wait_for 10 bash -c "xwininfo -root -tree 2>/dev/null | grep -qi '\"panel\"\|trayer'" ||
    { echo "trayer did not start" >&2; exit 1; }

# ---- the program folder: the program, its site profile and settings with the automatic search at 1 s
folder="$work/车票"
mkdir -p "$folder"
cp "$program" "$folder/"
sed "s|^dataurl=.*|dataurl=http://127.0.0.1:$port/list.html?to=[DESCITY]\&from=[FROMCITY]|" \
    "$root/examples/function.ini" >"$folder/function.ini"
printf '北京\n上海\n2-5\n1\n1\nspam.example.com\n' >"$folder/config.dat"

if [ "$windows" = 1 ]; then
    export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=zh_CN.UTF-8
    wine wineboot -i >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log" >&2; exit 1; }
    for file in function.ini config.dat; do
        iconv -f UTF-8 -t GBK "$folder/$file" >"$work/$file" && mv "$work/$file" "$folder/$file"
    done
    (cd "$folder" && exec wine ticketwatch.exe) >"$work/window.log" 2>&1 &
    app_pid=$!
    # The Wine process that runs the program: the one of this prefix whose command line names it.
    is_window() {
        tr '\0' ' ' 2>/dev/null <"$1/cmdline" | grep -q 'ticketwatch\.exe' &&
            tr '\0' '\n' 2>/dev/null <"$1/environ" | grep -qx "WINEPREFIX=$WINEPREFIX" &&
            grep -q '^VmRSS' "$1/status" 2>/dev/null
    }
else
    mkdir -p "$work/runtime" && chmod 700 "$work/runtime"
    # shellcheck disable=SC2086 # the wrapper is a command with its arguments
    XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb ${TW_SOAK_WRAPPER:-} "$folder/ticketwatch" \
        >"$work/window.log" 2>&1 &
    app_pid=$!
    # Under a wrapper, the window is a process of its own: the one running the program's file.
    is_window() { [ "$(readlink "$1/exe" 2>/dev/null)" = "$folder/ticketwatch" ]; }
fi
# The process whose memory is sampled: the first that is_window accepts.
find_window() {
    local p
    for p in /proc/[0-9]*; do
        is_window "$p" && { echo "${p#/proc/}"; return 0; }
    done
    return 1
}
wait_for 60 find_window >/dev/null || { echo "the window did not start" >&2; exit 1; }
rss_pid=$(find_window)

rss() { awk '/^VmRSS/ {print $2}' "/proc/$rss_pid/status"; }
runs() { grep -c 'GET /list.html' "$work/nginx/access.log" || true; }
echo "window-soak: $(basename "$program") pid $rss_pid, automatic search every 1 s, http://127.0.0.1:$port/list.html"
echo "load: $(uptime)"
start=$(date +%s)
base="" base_t="" last="" last_t=""
for ((t = interval; t <= seconds; t += interval)); do
    wait_s=$((start + t - $(date +%s)))
    ((wait_s <= 0)) || sleep "$wait_s"
    kill -0 "$rss_pid" 2>/dev/null || { echo "the window ended early; its output:" >&2; cat "$work/window.log" >&2; exit 1; }
    last=$(rss) last_t=$t
    echo "t=${t} s runs=$(runs) rss=${last} kB"
    if [ -z "$base" ] && ((t >= warmup)); then
        base=$last base_t=$t
    fi
done
[ -n "$base" ] || { echo "no sample after the warm-up of $warmup s" >&2; exit 1; }
growth=$((last - base))
span=$((last_t - base_t))
echo "growth after the warm-up: ${growth} kB from t=${base_t} s to t=${last_t} s" \
    "($((span > 0 ? growth * 3600 / span : 0)) kB an hour at this rate), runs=$(runs)"
echo "load: $(uptime)"
if [ -n "${TW_SOAK_WRAPPER:-}" ] && [ "$windows" = 0 ]; then
    # The wrapper writes its results once the window has ended.
    kill "$rss_pid"
    rss_pid=""
    wait "$app_pid" || true
    app_pid=""
    cat "$work/window.log"
fi
