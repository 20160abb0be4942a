#!/usr/bin/env bash
# The program `ticketwatch` as a user meets it on a desktop: an X server with a window manager
# (openbox) and a tray (trayer), started by run-under-xvfb.sh; driven with xdotool and looked at
# from outside (the window manager's stacking order, the active window). Screenshots go to
# SHOTS.
#   desktop-window-test.sh PROGRAM SOURCE_DIR SHOTS CLI
#  1. The window's frame stands at the centre of the work area.
#  1b. Shrinking stops at the smallest size, with the buttons in sight; Enter on the focused button
#     presses it.
#  2. One watcher per folder: a second start for the same folder brings the hidden window back and
#     ends; a start for another folder has a window of its own. A command-line watcher for a
#     window's folder says so and ends (status 1), and so does a window for a folder a watcher holds.
#  3. A report never freezes the window: minimizing while a report is open hides both, and the
#     tray icon's click brings both back with the report on top and the keyboard focus in it; a
#     report that opens while the window is in the tray comes back above the window the same way.
#  4. The watch goes on behind an open report: a site that refuses (429) opens one report; it is
#     left open while the site comes back, and the automatic search goes on meanwhile: the site
#     serves its pages again, the balloon of the hits comes, and no second report opens.
set -uo pipefail
program=$1 source=$2 shots=$3 cli=$4
command -v openbox >/dev/null && command -v xdotool >/dev/null && command -v xprop >/dev/null || {
    echo "openbox, xdotool or xprop is not installed: skipped"
    exit 77
}
mkdir -p "$shots"
work=$(mktemp -d)
pids=()
cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null
        wait "${pids[i]}" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
pass() { echo "desktop-window: ok: $1"; }
fail() {
    echo "desktop-window: FAILED: $1"
    failures=$((failures + 1))
}
wait_for() { # seconds command...
    local end=$(($(date +%s%N) / 1000000 + $1 * 1000))
    shift
    until "$@"; do
        (($(date +%s%N) / 1000000 < end)) || return 1
        sleep 0.1
    done
}

openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
wait_for 10 bash -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' || { echo "openbox did not start"; exit 1; }

# Two settings folders; the site's address is a closed port, so every search fails with a report.
for folder in a b; do
    mkdir -p "$work/$folder/ticketwatch"
    sed 's/127\.0\.0\.1:8080/127.0.0.1:9/' "$source/examples/function.ini" >"$work/$folder/ticketwatch/function.ini"
done
start() { # folder
    XDG_CONFIG_HOME="$work/$1" LC_ALL=C.UTF-8 "$program" >>"$work/$1.log" 2>&1 &
}
title='^ticketwatch - 火车票信息监视$'
windows_of() { xdotool search --all --onlyvisible --pid "$1" --name "$2" 2>/dev/null; }
. "$source/scripts/x11-windows.sh"
report_of() { x11_dialogs '^ticketwatch$' --pid "$1"; }
report_open() { [ -n "$(report_of "$1")" ]; }
report_closed() { ! report_open "$1"; }
visible() { [ -n "$(windows_of "$1" "$2")" ]; }
hidden() { ! visible "$@"; }
shot() {
    "$source/scripts/x11-probe.py" screenshot "$shots/$1"
}
# The tray icon: the program's window docked in trayer's panel.
tray_click() {
    local panel icon
    for panel in $(xdotool search --classname '^panel$' 2>/dev/null); do
        icon=$(LC_ALL=C xwininfo -tree -id "$panel" | awk '/"ticketwatch"/ { print $1; exit }')
        [ -n "$icon" ] && break
    done
    [ -n "$icon" ] || return 1
    xdotool mousemove --window "$icon" 8 8 click 1
}

start a
app=$!
pids+=($app)
wait_for 20 visible "$app" "$title" || { fail "the window did not appear"; cat "$work/a.log"; exit 1; }
win=$(windows_of "$app" "$title" | head -n1)

# ---- 1. the frame at the centre ---------------------------------------------------------------
sleep 0.5
read -r _ _ wx wy _ < <(LC_ALL=C xwininfo -id "$win" | awk -F: '/Absolute upper-left X/ { x = $2 } /Absolute upper-left Y/ { y = $2 } END { print "at", "-", x + 0, y + 0, "" }')
read -r l r t b < <(xprop -id "$win" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
read -r ax ay aw ah _ < <(xprop -root _NET_WORKAREA | sed 's/.*= //; s/,//g')
fx=$((wx - l)) fy=$((wy - t)) fw=$((583 + l + r)) fh=$((370 + t + b))
ex=$((ax + (aw - fw) / 2)) ey=$((ay + (ah - fh) / 2))
if ((t > 0 && ${fx#-} - ex <= 1 && ex - fx <= 1 && fy - ey <= 1 && ey - fy <= 1)); then
    pass "the frame (${fw}x${fh} at $fx,$fy) stands at the centre"
else
    fail "the frame ${fw}x${fh} is at $fx,$fy, the centre puts it at $ex,$ey"
fi

# ---- 1b. the smallest size; Enter on the focused button -----------------------------------------
size_of() { xdotool getwindowgeometry "$win" | sed -n 's/^ *Geometry: //p'; }
size_is() { [ "$(size_of)" = "$1" ]; }
xdotool windowsize "$win" 300 100
wait_for 5 size_is 583x160 && pass "shrinking stops at 583x160, the buttons in sight" ||
    fail "shrunk to $(size_of), not 583x160"
shot linux-window-smallest.png
xdotool windowsize "$win" 583 370
wait_for 5 size_is 583x370 || fail "the window did not grow back to 583x370 ($(size_of))"
# The focus is on 手动搜索数据 from the start: Enter runs the search, whose report Enter closes.
xdotool windowactivate --sync "$win" 2>/dev/null
xdotool key Return
wait_for 15 report_open "$app" && pass "Enter on the focused 手动搜索数据 searches" || fail "Enter on the button did nothing"
xdotool key Return
wait_for 5 report_closed "$app" || fail "the report of the search Enter ran stayed"

# ---- 2. one watcher per folder ------------------------------------------------------------------
xdotool windowminimize "$win"
wait_for 10 hidden "$app" "$title" || fail "minimizing did not hide the window"
start a
second=$!
if wait_for 10 bash -c "! kill -0 $second 2>/dev/null"; then
    wait "$second"
    status=$?
    [ "$status" -eq 0 ] && pass "a second start for the folder ends (status 0)" || fail "the second start ended with $status"
else
    fail "the second start for the folder still runs"
    kill "$second"
fi
wait_for 10 visible "$app" "$title" && pass "the second start brought the hidden window back" ||
    fail "the window stayed hidden after the second start"
count=$(xdotool search --onlyvisible --name "$title" | wc -l)
[ "$count" -eq 1 ] && pass "one window for the folder" || fail "$count windows for one folder"
start b
other=$!
pids+=($other)
wait_for 20 visible "$other" "$title" && pass "a start for another folder has its own window" ||
    fail "no window for the other folder"
otherwin=$(windows_of "$other" "$title" | head -n1)
xdotool windowactivate --sync "$otherwin" 2>/dev/null
xdotool mousemove --window "$otherwin" 429 42 click 1 # 退出
wait_for 10 bash -c "! kill -0 $other 2>/dev/null" || fail "the other folder's window did not end"

watch_of() { # folder
    XDG_CONFIG_HOME="$work/$1" LC_ALL=C.UTF-8 "$cli" watch --from 北京 --to 上海 --date 2-5 --every 3600
}
refusal=$(watch_of a 2>&1 >/dev/null)
status=$?
if [ "$status" -eq 1 ] && [[ $refusal == *"in use by the ticketwatch window of its folder"* ]]; then
    pass "a watcher for the window's folder says so and ends (status 1)"
else
    fail "a watcher for the window's folder ended with $status: $refusal"
fi
watch_of b >"$work/watch-b.log" 2>&1 &
watcher=$!
pids+=($watcher)
wait_for 10 test -s "$work/watch-b.log" || fail "the watcher of the other folder did not run"
start b
held=$!
box_of() { xdotool search --all --onlyvisible --pid "$1" --name '^ticketwatch$' 2>/dev/null | head -n1; }
if wait_for 20 bash -c "[ -n \"\$(xdotool search --all --onlyvisible --pid $held --name '^ticketwatch\$' 2>/dev/null)\" ]"; then
    pass "a window for a folder a watcher holds says so"
    sleep 0.5
    shot linux-folder-held-by-watcher.png
    xdotool windowactivate --sync "$(box_of "$held")" 2>/dev/null
    xdotool key Return
else
    fail "no message from a window for the folder a watcher holds"
fi
if wait_for 10 bash -c "! kill -0 $held 2>/dev/null"; then
    wait "$held"
    status=$?
    [ "$status" -eq 1 ] && pass "it ends with status 1" || fail "the window for the watcher's folder ended with $status"
else
    fail "the window for the watcher's folder still runs"
    kill "$held"
fi
visible "$held" "$title" && fail "a window for the folder a watcher holds showed its main window"
kill "$watcher"
wait "$watcher" 2>/dev/null

# ---- 3. a report and the tray -------------------------------------------------------------------
report_comes_back() { # what: the window and its report are back, the report on top with the focus
    local box
    wait_for 10 visible "$app" "$title" || { fail "$1: the window did not come back"; return; }
    wait_for 10 report_open "$app" || { fail "$1: the report did not come back"; return; }
    box=$(report_of "$app" | head -n1)
    wait_for 5 x11_above "$win" "$box" && pass "$1: the report lies above the window" ||
        fail "$1: stacking $(x11_stacking), window $win, report $box"
    wait_for 5 bash -c "[ \"\$(xdotool getactivewindow 2>/dev/null)\" = $box ]" &&
        pass "$1: the keyboard focus is in the report" || fail "$1: the active window is $(x11_active), not the report $box"
}
xdotool windowactivate --sync "$win" 2>/dev/null
xdotool mousemove --window "$win" 341 42 click 1 # 手动搜索数据
wait_for 15 report_open "$app" && pass "a failed search opens its report" || fail "no report"
xdotool windowminimize "$win"
both_hidden() { hidden "$app" "$title" && ! report_open "$app"; }
wait_for 10 both_hidden && pass "minimizing with a report open hides both" || fail "minimizing left the window or the report"
tray_click || fail "no tray icon"
report_comes_back "minimized during a report, tray click"
sleep 0.5
shot linux-restored-with-report.png
xdotool key Return
wait_for 5 report_closed "$app" && pass "Enter closes the report" || fail "the report stayed"

# The automatic search fails while the window is in the tray.
xdotool mousemove --window "$win" 189 43 click --repeat 3 1 type 2 # the interval: 2 s
xdotool mousemove --window "$win" 18 43 click 1                    # the check box
xdotool windowminimize "$win"
wait_for 10 hidden "$app" "$title" || fail "minimizing did not hide the window"
wait_for 15 report_open "$app" && pass "the automatic search's report opens while the window is in the tray" ||
    fail "no report from the automatic search"
tray_click || fail "no tray icon"
report_comes_back "a report from the tray, tray click"
sleep 0.5
shot linux-restored-with-report-from-tray.png
# 退出, after the report of a run that may have come meanwhile. The automatic search still fails
# every 2 s, so a new report can open between closing one and the click: a few tries.
for _ in 1 2 3 4 5 6; do
    report_open "$app" && xdotool key Return && wait_for 5 report_closed "$app"
    xdotool mousemove --window "$win" 429 42 click 1
    wait_for 5 bash -c "! kill -0 $app 2>/dev/null" && break
done
if kill -0 "$app" 2>/dev/null; then
    report_open "$app" && echo "desktop-window: a report is still open"
    visible "$app" "$title" || echo "desktop-window: the window is hidden"
    fail "the program did not end"
else
    pass "退出 ends the program"
fi
# ---- 4. the watch goes on behind an open report ------------------------------------------------
# The example site, refusing every request while the file "refuse" exists.
touch "$work/refuse"
"$source/scripts/refusing-site.py" "$source/examples/site" "$work/refuse" "$work/site.log" >"$work/site.port" &
pids+=($!)
wait_for 10 test -s "$work/site.port" || fail "the test site did not start"
mkdir -p "$work/c/ticketwatch"
sed "s/127\.0\.0\.1:8080/127.0.0.1:$(cat "$work/site.port")/" "$source/examples/function.ini" >"$work/c/ticketwatch/function.ini"
# The example settings with the automatic search on, every second.
sed '4s/^0/1/; 5s/^60/1/' "$source/examples/config.dat" >"$work/c/ticketwatch/config.dat"
start c
watching=$!
pids+=($watching)
wait_for 20 visible "$watching" "$title" || fail "the window of the watch did not appear"
served() { grep -c '^200' "$work/site.log" 2>/dev/null || true; }
refused() { grep -c '^429' "$work/site.log" 2>/dev/null || true; }
# The balloon: one visible window of the program more than with the report open (the main window,
# the tray icon, the report).
shown_windows() { xdotool search --all --onlyvisible --pid "$watching" 2>/dev/null | wc -l; }
balloon_shown() { (($(shown_windows) > without_balloon)); }
if wait_for 15 report_open "$watching"; then
    pass "the refused automatic search opens its report"
    # Refused runs behind the open report: at least three more, however slow the machine is.
    wait_for 20 bash -c "(( \$(grep -c '^429' '$work/site.log' 2>/dev/null || true) >= 3 ))"
    before=$(refused)
    ((before >= 3)) && pass "the automatic search goes on behind the report ($before refused requests)" ||
        fail "$before refused requests while the report was open"
    without_balloon=$(shown_windows)
    rm -f "$work/refuse"
    wait_for 15 bash -c "grep -q '^200' '$work/site.log'" && pass "the site is back: pages served behind the open report" ||
        fail "no page served behind the open report"
    wait_for 15 balloon_shown && pass "the balloon of the hits comes with the report open" ||
        fail "no balloon while the report was open ($(served) pages served)"
    count=$(report_of "$watching" | wc -l)
    [ "$count" -eq 1 ] && pass "one report for the whole streak" || fail "$count reports open"
    sleep 0.3
    shot linux-report-open-while-hits-come.png
    xdotool windowactivate --sync "$(report_of "$watching" | head -n1)" 2>/dev/null
    xdotool key Return
    wait_for 5 report_closed "$watching" || fail "the report stayed"
else
    fail "no report from the refused automatic search"
fi
kill "$watching"
wait "$watching" 2>/dev/null

echo "desktop-window: $failures failure(s); screenshots in $shots"
[ "$failures" -eq 0 ]
