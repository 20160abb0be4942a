#!/usr/bin/env bash
# The Windows window's search against the command-line tool's, under Wine, by turns in one run:
#   scripts/window-search-bench.sh [WINDOWS_BUILD] [HITS] [ROUNDS]
# TW_WINDOW_EXE names another ticketwatch.exe to time (an earlier build's, for a before and after).
# A page of HITS listings (default 119), every one a hit, served by a private nginx; the program
# folder holds function.ini (the example profile) and config.dat asking for them.
#  - cli: `wine ticketwatch-cli.exe search` for the same search, the whole process, with the
#    wineserver already running; beside it the whole process of a program that does nothing
#    (winui-probe.exe without arguments), Wine's own start.
#  - window: 手动搜索数据 pressed in the running ticketwatch.exe (BM_CLICK from winui-probe.exe)
#    until its result list holds HITS address lines, looked at every 20 ms from outside.
# Prints each round and the medians, and the window's median over the cli's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/nginx-conf.sh"
wbuild=$(cd "${1:-build-windows}" && pwd)
hits=${2:-119}
rounds=${3:-5}
exe=${TW_WINDOW_EXE:-$wbuild/src/winui/ticketwatch.exe}
probe_exe="$wbuild/tests/winui/winui-probe.exe"
cli_exe="$wbuild/src/ticketwatch-cli.exe"

work=$(mktemp -d /tmp/tw-winbench-XXXXXX)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=zh_CN.UTF-8
unset XDG_CONFIG_HOME
pids=()
cleanup() {
    wineserver -k 2>/dev/null || true
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT INT TERM
wait_for() {
    local seconds=$1
    shift
    local end=$(($(date +%s%N) / 1000000 + seconds * 1000))
    until "$@"; do
        (($(date +%s%N) / 1000000 < end)) || return 1
        sleep 0.1
    done
}
probe() { wine "$probe_exe" "$@" 2>/dev/null | tr -d '\r'; }
gbk() { iconv -f UTF-8 -t GBK; }
ms_now() { echo $(($(date +%s%N) / 1000000)); }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
wait_for 10 test -s "$work/display" || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
trayer --edge top --align right --widthtype request --height 32 --SetDockType true --transparent false \
    >"$work/trayer.log" 2>&1 &
pids+=($!)
wait_for 10 "$root/scripts/x11-probe.py" tray || { echo "trayer did not start" >&2; exit 1; }
wine wineboot -i >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log" >&2; exit 1; }

# The page: HITS listings for 北京-上海 on 2-5, each with its own address and telephone.
mkdir -p "$work/site/piao"
{
    printf '<!DOCTYPE html>\n<html><head><meta charset="utf-8"><title>北京到上海的车票</title></head>\n<body>\n'
    for ((i = 1; i <= hits; i++)); do
        printf '<div class="ticket">\n  <h3>北京-上海 2-5 G%d 二等座 转让一张</h3>\n' "$i"
        printf '  <a href="http://tickets.example.com/item/%d">详情</a>\n' "$((100000 + i))"
        printf '  <span class="tel">138-%04d-%04d</span>\n  <p>原价转让，北京南站取票，第%d张</p>\n' "$i" "$i" "$i"
        printf '</div><!-- /ticket -->\n\n'
    done
    printf '</body></html>\n'
} >"$work/site/piao/上海.html"
cp "$work/site/piao/上海.html" "$work/site/piao/$(printf '上海.html' | gbk)"
start_nginx_site "$work/nginx" "$work/site" off "piao/上海.html" ||
    { echo "could not start nginx on 127.0.0.1" >&2; exit 1; }
pids+=("$nginx_pid")

folder="$work/车票"
mkdir -p "$folder"
cp "$exe" "$folder/ticketwatch.exe"
cp "$cli_exe" "$folder/"
sed "s/127\.0\.0\.1:8080/127.0.0.1:$nginx_port/" "$root/examples/function.ini" | gbk >"$folder/function.ini"
printf '北京\r\n上海\r\n2-5\r\n0\r\n60\r\n' | gbk >"$folder/config.dat"
: >"$folder/keywords.txt"

cli_search() {
    (cd "$folder" && wine ticketwatch-cli.exe search --from 北京 --to 上海 --date 2-5 --keywords keywords.txt) \
        2>/dev/null
}
found=$(cli_search | grep -c '^http://' || true)
[ "$found" -eq "$hits" ] || { echo "ticketwatch-cli.exe found $found hits, expected $hits" >&2; exit 1; }

(cd "$folder" && exec wine ticketwatch.exe) >"$work/ticketwatch.log" 2>&1 &
pids+=($!)
wait_for 60 probe wait VISIBLE 1 || { echo "the window did not appear" >&2; exit 1; }

: >"$work/cli" && : >"$work/start" && : >"$work/window"
echo "round  cli-ms  wine-start-ms  window-ms"
for ((r = 1; r <= rounds; r++)); do
    t0=$(ms_now)
    cli_search >/dev/null
    t1=$(ms_now)
    wine "$probe_exe" >/dev/null 2>&1 || true
    t2=$(ms_now)
    probe settext 102 ""
    shown=$(probe clicktime 101 102 "$hits" 120) || { echo "the window did not show $hits hits in 120 s" >&2; exit 1; }
    # The button comes back once the run has ended.
    sleep 1
    echo "$((t1 - t0))" >>"$work/cli"
    echo "$((t2 - t1))" >>"$work/start"
    echo "$shown" >>"$work/window"
    printf '%5d  %6d  %13d  %9d\n' "$r" "$((t1 - t0))" "$((t2 - t1))" "$shown"
done
cli=$(median <"$work/cli")
start=$(median <"$work/start")
window=$(median <"$work/window")
echo "median: cli $cli ms (Wine's start alone $start ms), window $window ms for $hits hits;" \
    "window / cli = $(awk -v w="$window" -v c="$cli" 'BEGIN { printf "%.2f", w / c }')"
