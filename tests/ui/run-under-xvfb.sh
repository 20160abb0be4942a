#!/usr/bin/env bash
# Runs a window test on a real X server: starts Xvfb on a free display and the trayer tray host,
# waits until the tray is there, runs the test, and stops both by their process ids.
# Exits 77 (skipped) when Xvfb or trayer is not installed.
set -uo pipefail
command -v Xvfb >/dev/null && command -v trayer >/dev/null && command -v xwininfo >/dev/null || {
    echo "Xvfb, trayer or xwininfo is not installed: skipped"
    exit 77
}
work=$(mktemp -d)
xvfb_pid="" tray_pid=""
cleanup() {
    [ -n "$tray_pid" ] && kill "$tray_pid" 2>/dev/null && wait "$tray_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

trayer --edge bottom --align right --widthtype pixel --width 120 --heighttype pixel --height 32 \
    --transparent false --tint 0xdddddd >"$work/trayer.log" 2>&1 &
tray_pid=$!
for _ in $(seq 100); do
    xwininfo -root -tree 2>/dev/null | grep -qi '"panel"\|trayer' && break
    sleep 0.1
done
xwininfo -root -tree 2>/dev/null | grep -qi '"panel"\|trayer' || { echo "trayer did not start"; cat "$work/trayer.log"; exit 1; }

mkdir -p "$work/runtime" && chmod 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb
"$@"
