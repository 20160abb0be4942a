#!/usr/bin/env bash
# `make test-windows-window`: ticketwatch.exe as a real window under Wine on a virtual X server
# (Xvfb) with a window manager (openbox, so the X window of the program is its client area) and a
# notification area (trayer), in a private Wine prefix with code page 936 (LC_ALL=zh_CN.UTF-8).
# The window is driven with xdotool and looked at from outside with winui-probe.exe; nothing is
# compared by pixels. Screenshots land in BUILD/screenshots/.
#
#  1. Without function.ini: the error box with the application title as caption, and the program
#     ends without its window; config.dat is left byte for byte.
#  2. The window: client area 583 x 370 with every control at its place; 100 pixels larger each
#     way, the result list is 559 x 403 and the keyword list and its label move 100 to the right.
#  3. Minimizing hides the window; a click on the tray icon restores it.
#  4. 手动搜索数据 against the example site on nginx: the result list is what ticketwatch-cli.exe
#     prints for the same search, and the balloon says 有4张票.
#  5. The auto-search with the interval 1 searches every second (page requests in nginx's log) and
#     stops when the check box is cleared.
#  6. A double-click on a hit's address line asks the shell to open exactly that address (the
#     http handler of the prefix is a logging stand-in).
#  7. 退出 writes config.dat in code page 936, byte for byte, and the program ends.
#  7a. The watch goes on behind an open report: a site that refuses (429) opens one report; it is
#     left open while the site comes back, and the automatic search goes on meanwhile: the hits
#     appear in the result list, the balloon says 有4张票, and no second report opens.
#  7b. A second start in the same folder brings the hidden window back and ends, and brings a window
#     covered by another program's to the front. A report never
#     freezes the window: minimizing while it is open hides both, and the tray icon's click brings
#     both back with the report on top (the window manager's stacking order) and the keyboard
#     focus in it; the same for a report that opens while the window is in the tray.
#  2b. Shrinking stops at 583x160; each label comes right before its box in the z-order, the tab
#     order as designed; the version information of ticketwatch.exe and ticketwatch-cli.exe.
#  8. At 144 DPI the client area and every control are 1.5 times as large.
#  9. The installer: a silent install, its version information, an upgrade while the window runs
#     (it ends and is replaced), while a report of it is open and while a command-line watcher
#     runs (the window stays, the silent install fails),
#     an upgrade that keeps the user's files, the uninstaller's pages (screenshots); a silent
#     uninstall while a command-line watcher runs (it fails and removes nothing), while the window
#     runs (it ends, and the quiet form of the uninstall entry returns when the program is gone), and
#     one that returns at once.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/nginx-conf.sh"
wbuild=$(cd "${1:-build-windows}" && pwd)
exe="$wbuild/src/winui/ticketwatch.exe"
probe_exe="$wbuild/tests/winui/winui-probe.exe"
cli_exe="$wbuild/src/ticketwatch-cli.exe"
shots="$wbuild/screenshots"
mkdir -p "$shots"

work=$(mktemp -d /tmp/tw-winui-XXXXXX)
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
started=$(date +%s)
failures=0
pass() { echo "test-windows-window: ok: $1"; }
fail() {
    echo "test-windows-window: FAILED: $1" >&2
    failures=$((failures + 1))
}
# Waits up to $1 seconds for a command to succeed.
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

# ---- the X server, the window manager, the notification area ---------------------------------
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
# The shell's opener for http addresses: the probe writes each address it is given to a log.
urls="$work/urls.log"
: >"$urls"
wine reg add 'HKCR\http\shell\open\command' /ve /f \
    /d "\"$(winepath -w "$probe_exe")\" logurl \"$(winepath -w "$urls")\" \"%1\"" >/dev/null 2>&1
wine reg delete 'HKCR\http\shell\open\ddeexec' /f >/dev/null 2>&1 || true
echo "test-windows-window: X server, tray and Wine prefix ready in $(($(date +%s) - started)) s"

# ---- the example site on nginx ----------------------------------------------------------------
# The example pages, each also under its name in GBK bytes: the program asks for the address in its
# code page.
cp -r "$root/examples/site" "$work/site"
for page in "$root/examples/site/piao/"*.html; do
    cp "$page" "$work/site/piao/$(basename "$page" | gbk)"
done
start_nginx_site "$work/nginx" "$work/site" "$work/nginx/access.log" index.html ||
    { echo "could not start nginx on 127.0.0.1" >&2; exit 1; }
pids+=("$nginx_pid")
port=$nginx_port

# ---- 1. no function.ini -------------------------------------------------------------------------
bare="$work/无配置"
mkdir -p "$bare"
cp "$exe" "$bare/"
printf 'left\r\nalone\r\n\000' >"$bare/config.dat"
cp "$bare/config.dat" "$work/config.before"
(cd "$bare" && exec wine ticketwatch.exe) >/dev/null 2>&1 &
app=$!
if box=$(probe box 30); then
    expected=$'ticketwatch\n核心文件(function.ini)没有找到！程序退出！\nicon'
    [ "$box" = "$expected" ] && pass "missing function.ini: the error box" ||
        fail "missing function.ini: box is '$box', expected '$expected'"
    [ "$(probe state 2>/dev/null)" != visible ] && pass "missing function.ini: the window is not shown" ||
        fail "missing function.ini: the window was shown"
    probe boxok
    wait_for 30 bash -c "! kill -0 $app 2>/dev/null" && pass "missing function.ini: the program ends" ||
        fail "missing function.ini: the program did not end"
else
    fail "missing function.ini: no message box"
fi
cmp -s "$work/config.before" "$bare/config.dat" && pass "missing function.ini: config.dat untouched" ||
    fail "missing function.ini: config.dat changed"
wait "$app" 2>/dev/null || true

# ---- the program folder -------------------------------------------------------------------------
folder="$work/车票"
mkdir -p "$folder"
cp "$exe" "$cli_exe" "$folder/"
sed "s/127\.0\.0\.1:8080/127.0.0.1:$port/" "$root/examples/function.ini" | gbk >"$folder/function.ini"
gbk <"$root/examples/config.dat" >"$folder/config.dat"
gbk <"$root/examples/keywords.txt" >"$folder/keywords.txt"
(cd "$folder" && exec wine ticketwatch.exe) >"$work/ticketwatch.log" 2>&1 &
app=$!
wait_for 60 probe wait VISIBLE 1 || { fail "the window did not appear"; exit 1; }
xwin=$(xdotool search --sync --onlyvisible --name '^ticketwatch - 火车票信息监视$' | head -n1)

# ---- 2. size and places -------------------------------------------------------------------------
client_size() { xdotool getwindowgeometry "$xwin" | sed -n 's/^ *Geometry: //p'; }
# The places by control: id left top width height, at 96 DPI.
layout_expected() { # dw dh
    local dw=$1 dh=$2
    cat <<EOF
client $((583 + dw)) $((370 + dh))
101 297 32 89 21
102 8 59 $((459 + dw)) $((303 + dh))
103 50 6 103 20
104 215 6 98 20
105 358 6 109 20
106 $((473 + dw)) 59 103 $((303 + dh))
107 8 35 137 17
108 148 33 82 20
109 392 32 75 21
110 8 10 36 12
111 176 10 36 12
112 329 10 24 12
113 236 38 12 12
114 $((473 + dw)) 8 102 48
EOF
}
[ "$(client_size)" = 583x370 ] && pass "X window (client area) is 583x370" || fail "X window is $(client_size)"
# Another process sees the controls move one by one: each check waits for the whole layout.
# By id: the probe lists the controls in their z-order.
layout() { probe layout | sort -n; }
layout_is() { [ "$(layout)" = "$(layout_expected "$1" "$2")" ]; }
layout_diff() { diff <(layout_expected "$1" "$2") <(layout) || true; }
wait_for 5 layout_is 0 0 && pass "every control at its place" || fail "layout differs:"$'\n'"$(layout_diff 0 0)"
xdotool windowsize "$xwin" 683 470
wait_for 10 layout_is 100 100 && pass "100 pixels larger: result list 559x403, keyword list moved" ||
    fail "enlarged layout differs:"$'\n'"$(layout_diff 100 100)"
xdotool windowsize "$xwin" 583 370
wait_for 10 layout_is 0 0 || fail "the window did not return to 583x370"
"$root/scripts/x11-probe.py" screenshot "$shots/windows-window.png"

# ---- 2b. the smallest size, the labels beside their boxes, the version ----------------------------
xdotool windowsize "$xwin" 300 100
client_is() { [ "$(client_size)" = "$1" ]; }
wait_for 10 client_is 583x160 && pass "shrinking stops at a client area of 583x160, the buttons in sight" ||
    fail "shrunk to $(client_size), not 583x160 (to Windows: $(probe layout | head -n1))"
xdotool windowsize "$xwin" 583 370
wait_for 10 layout_is 0 0 || fail "the window did not return to 583x370"
zorder=$(probe zorder)
[ "$zorder" = "101 102 110 103 111 104 112 105 114 106 107 108 113 109" ] &&
    pass "each label right before its box in the z-order" || fail "z-order $zorder"
taborder=$(probe taborder)
[ "$taborder" = "101 102 103 104 105 106 107 108 109" ] && pass "the tab order as designed" ||
    fail "tab order $taborder"
# Each program file: the project's version, the product, then the file's own description.
project_version=$(sed -n 's/^project(Ticketwatch VERSION \([0-9]*\.[0-9]*\) .*/\1/p' "$root/CMakeLists.txt")
for program in "ticketwatch.exe|车票监视" "ticketwatch-cli.exe|车票监视 命令行工具"; do
    file=${program%%|*}
    version=$(probe version "$(winepath -w "$folder/$file")" | tr '\n' '|' || true)
    [ "$version" = "$project_version.0.0|车票监视|$project_version|${program#*|}|" ] &&
        pass "$file carries its version information ($version)" || fail "$file's version information: '$version'"
done

# ---- 3. minimize to the tray, restore with a click ----------------------------------------------
# A click on the tray icon; true when the window is visible afterwards. Wine docks the icon in
# trayer's panel as an X window of explorer.exe. Wine's icon docked in trayer does not always pass
# an X click on to the program (its trace then shows the button events but no relayed mouse
# message). After two such clicks the test sends the window the message the shell sends for a
# click, and says so. 'how' tells which it was. The arguments: the command that tells the window is
# back (default: the window is visible to Windows).
tray_click() {
    local panel icon attempt
    local back=("$@")
    [ ${#back[@]} -gt 0 ] || back=(probe wait VISIBLE 1)
    how=""
    icon=""
    for panel in $(xdotool search --classname '^panel$' 2>/dev/null || true); do
        icon=$(LC_ALL=C xwininfo -tree -id "$panel" | awk '/"explorer.exe"/ { print $1; exit }')
        [ -n "$icon" ] && break
    done
    [ -n "$icon" ] || return 1
    xdotool mousemove --window "$icon" 10 15
    for attempt in 1 2; do
        xdotool click 1
        if wait_for 5 "${back[@]}"; then
            how="a click on the docked icon"
            return 0
        fi
    done
    echo "test-windows-window: note: Wine passed no click on the docked icon to the program"
    probe trayclick && wait_for 5 "${back[@]}" && how="the shell's click message"
}
# Before any search: under Wine a run's balloon lies over the docked icon and takes clicks.
xdotool windowminimize "$xwin"
if wait_for 10 probe wait HIDDEN 1; then
    pass "minimizing hides the window"
    if tray_click && [ "$(probe state | tail -n1)" = normal ]; then
        pass "the tray icon's click restores the window ($how)"
    else
        fail "the tray click did not restore the window"
    fi
else
    fail "minimizing did not hide the window"
fi

# ---- 4. a manual search -------------------------------------------------------------------------
click() { # control id
    local x y
    read -r x y < <(probe where "$1") && xdotool mousemove --sync "$x" "$y" click 1
}
(cd "$folder" && wine ticketwatch-cli.exe search --from 北京 --to "上海|广州" --date "2-5|2-6" \
    --keywords keywords.txt) 2>/dev/null | iconv -f GBK -t UTF-8 | tr -d '\r' >"$work/expected-results"
[ -s "$work/expected-results" ] || fail "ticketwatch-cli.exe found nothing"
click 101
results_match() { [ "$(probe text 102)" = "$(cat "$work/expected-results")" ]; }
if wait_for 30 results_match; then
    pass "manual search: the result list is the search's output ($(grep -c '^http://' "$work/expected-results") hits)"
else
    fail "manual search: result list differs:"$'\n'"$(diff "$work/expected-results" <(probe text 102) || true)"
fi
if balloon=$(probe balloon 10); then
    [[ "$balloon" == *有4张票* ]] && pass "the balloon says 有4张票" || fail "the balloon says '$balloon'"
else
    fail "no balloon"
fi
"$root/scripts/x11-probe.py" screenshot "$shots/windows-desktop-with-balloon.png"
read -r wx wy < <(LC_ALL=C xwininfo -id "$xwin" |
    awk -F: '/Absolute upper-left X/ { x = $2 } /Absolute upper-left Y/ { y = $2 } END { print x + 0, y + 0 }')
"$root/scripts/x11-probe.py" screenshot "$shots/windows-window-with-hits.png" "$wx" "$wy" 583 370

# ---- 5. the auto-search: every second with the interval 1, off again with the check box -------
requests() { cat "$work/nginx/access.log" 2>/dev/null | wc -l; }
probe settext 108 1
before=$(requests)
click 107
# Two destinations a run: two runs are four more page requests.
if wait_for 15 bash -c "[ \$(wc -l <'$work/nginx/access.log') -ge $((before + 4)) ]"; then
    pass "auto-search every second"
else
    fail "auto-search: $(($(requests) - before)) page requests in 15 s"
fi
click 107
wait_for 10 bash -c "[ \"\$(wine '$probe_exe' text 102 2>/dev/null | tr -d '\r')\" = \"\$(cat '$work/expected-results')\" ]" || true
before=$(requests)
sleep 2.5
[ "$(requests)" -eq "$before" ] && pass "auto-search off: no more page requests" ||
    fail "auto-search off: $(($(requests) - before)) page requests in 2.5 s"

# ---- 6. a double-click on an address line -------------------------------------------------------
line=$(grep -n 'http://' "$work/expected-results" | sed -n 2p)
index=$((${line%%:*} - 1))
address=${line#*:}
address="http://${address#*http://}"
read -r x y < <(probe line 102 "$index")
xdotool mousemove --sync "$x" "$y" click --repeat 2 --delay 60 1
if wait_for 20 test -s "$urls"; then
    sleep 0.5 # a second request would come at once
    [ "$(cat "$urls")" = "$address" ] && pass "double-click opens exactly $address" ||
        fail "double-click opened '$(cat "$urls")', expected '$address'"
else
    fail "double-click opened nothing"
fi

# ---- 7. 退出 writes config.dat --------------------------------------------------------------------
rm -f "$folder/config.dat"
click 109 || fail "退出 could not be clicked"
wait_for 30 bash -c "! kill -0 $app 2>/dev/null" && pass "退出 ends the program" || fail "退出 did not end the program"
printf '北京\r\n上海|广州\r\n2-5|2-6\r\n0\r\n1\r\nspam.example.com\r\n' | gbk >"$work/config.expected"
cmp -s "$work/config.expected" "$folder/config.dat" && pass "config.dat in code page 936, byte for byte" ||
    fail "config.dat differs: $(od -c "$folder/config.dat" 2>&1 | head -n5)"
kill -0 "$app" 2>/dev/null && wineserver -k
wait "$app" 2>/dev/null || true

# ---- 7a. the watch goes on behind an open report --------------------------------------------------
. "$root/scripts/x11-windows.sh"
title='^ticketwatch - 火车票信息监视$'
reports() { x11_dialogs '^ticketwatch$'; }
report_open() { [ -n "$(reports)" ]; }
report_closed() { ! report_open; }
# The example site (its pages also under their GBK names), refusing while the file "refuse" exists.
touch "$work/refuse"
"$root/scripts/refusing-site.py" "$work/site" "$work/refuse" "$work/refusing.log" >"$work/refusing.port" &
pids+=($!)
wait_for 10 test -s "$work/refusing.port" || fail "the refusing site did not start"
wfolder="$work/监视"
mkdir -p "$wfolder"
cp "$exe" "$wfolder/"
sed "s/127\.0\.0\.1:8080/127.0.0.1:$(cat "$work/refusing.port")/" "$root/examples/function.ini" | gbk >"$wfolder/function.ini"
# The example settings with the automatic search on, every 3 s (Wine's tray shows a balloon some
# time after it was asked for, and a newer one starts that time again).
sed '4s/^0/1/; 5s/^60/3/' "$root/examples/config.dat" | gbk >"$wfolder/config.dat"
(cd "$wfolder" && exec wine ticketwatch.exe) >>"$work/ticketwatch.log" 2>&1 &
app=$!
refused() { grep -c '^429' "$work/refusing.log" 2>/dev/null || true; }
hits_listed() { probe text 102 | grep -q '^http://tickets.example.com/'; }
if wait_for 60 probe wait VISIBLE 1 && wait_for 30 report_open; then
    xwin=$(xdotool search --sync --onlyvisible --name "$title" | head -n1)
    pass "the refused automatic search opens its report"
    # Refused runs behind the open report.
    wait_for 20 bash -c "[ \$(grep -c '^429' '$work/refusing.log') -ge 3 ]" &&
        pass "the automatic search goes on behind the report ($(refused) refused requests)" ||
        fail "$(refused) refused requests while the report was open"
    rm -f "$work/refuse"
    wait_for 20 hits_listed && pass "the site is back: the hits are in the list with the report open" ||
        fail "no hits while the report was open: $(probe text 102 | head -n3)"
    if balloon=$(probe balloon 10); then
        [[ "$balloon" == *有4张票* ]] && pass "the balloon says 有4张票 with the report open" ||
            fail "the balloon says '$balloon'"
    else
        fail "no balloon while the report was open"
    fi
    count=$(reports | wc -l)
    [ "$count" -eq 1 ] && pass "one report for the whole streak" || fail "$count reports open"
    "$root/scripts/x11-probe.py" screenshot "$shots/windows-report-open-while-hits-come.png"
    probe boxok
    wait_for 10 report_closed || fail "the report did not close"
    for _ in 1 2 3; do
        click 109
        wait_for 10 bash -c "! kill -0 $app 2>/dev/null" && break
    done
    kill -0 "$app" 2>/dev/null && fail "退出 did not end the program"
else
    fail "no report from the refused automatic search"
fi
kill -0 "$app" 2>/dev/null && wineserver -k
wait "$app" 2>/dev/null || true

# ---- 7b. one watcher per folder; a report and the tray ------------------------------------------
# The site's address is a closed port here: every search fails with a report.
# Off the screen: no X window of the program's window or its report is viewable (under Wine the
# window manager minimizes a window disabled by its report without Windows' knowing).
on_screen() { [ -n "$(xdotool search --onlyvisible --name "$title")" ]; }
both_hidden() { ! on_screen && report_closed; }
# The window and its report are back from the tray, the report on top with the keyboard focus.
report_comes_back() {
    local box
    wait_for 10 report_open || { fail "$1: the report did not come back"; return; }
    box=$(reports | head -n1)
    wait_for 5 x11_above "$xwin" "$box" && pass "$1: the report lies above the window" ||
        fail "$1: stacking $(x11_stacking), window $xwin, report $box"
    wait_for 5 bash -c "[ \"\$(xdotool getactivewindow 2>/dev/null)\" = $box ]" &&
        pass "$1: the keyboard focus is in the report" || fail "$1: the active window is $(x11_active), not the report $box"
}
rfolder="$work/报告"
mkdir -p "$rfolder"
cp "$exe" "$rfolder/"
sed "s/127\.0\.0\.1:8080/127.0.0.1:9/" "$root/examples/function.ini" | gbk >"$rfolder/function.ini"
(cd "$rfolder" && exec wine ticketwatch.exe) >>"$work/ticketwatch.log" 2>&1 &
app=$!
if wait_for 60 probe wait VISIBLE 1; then
    xwin=$(xdotool search --sync --onlyvisible --name "$title" | head -n1)
    xdotool windowminimize "$xwin"
    wait_for 10 probe wait HIDDEN 1 || fail "minimizing did not hide the window"
    (cd "$rfolder" && exec wine ticketwatch.exe) >>"$work/ticketwatch.log" 2>&1 &
    second=$!
    if wait_for 30 bash -c "! kill -0 $second 2>/dev/null"; then
        wait "$second" && pass "a second start for the folder ends (status 0)" || fail "the second start ended with $?"
    else
        fail "the second start for the folder still runs"
    fi
    wait_for 10 probe wait VISIBLE 1 && pass "the second start brought the hidden window back" ||
        fail "the window stayed hidden after the second start"
    count=$(xdotool search --onlyvisible --name "$title" | wc -l)
    [ "$count" -eq 1 ] && pass "one window for the folder" || fail "$count windows for one folder"
    # Shown but covered by another program's window, which has the focus.
    xmessage -center -name cover 'another program' &
    cover=$!
    pids+=($cover)
    cover_active() { [ "$(xdotool getactivewindow getwindowname 2>/dev/null)" = cover ]; }
    timeout 10 xdotool search --sync --name '^cover$' windowactivate --sync >/dev/null 2>&1 || true
    wait_for 5 cover_active || echo "test-windows-window: note: the covering window did not take the focus"
    (cd "$rfolder" && exec wine ticketwatch.exe) >>"$work/ticketwatch.log" 2>&1 &
    second=$!
    wait_for 30 bash -c "! kill -0 $second 2>/dev/null" || fail "the second start over a covered window still runs"
    # Windows' foreground; the window manager may keep the focus where the user last gave it.
    foreground_main() { [ "$(probe foreground)" = main ]; }
    wait_for 10 foreground_main && pass "a second start makes the covered window the foreground window" ||
        fail "the covered window is not the foreground window after a second start"
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$xwin" ] ||
        echo "test-windows-window: note: the window manager left the X focus on $(xdotool getactivewindow getwindowname 2>/dev/null)"
    kill "$cover" 2>/dev/null
    wait "$cover" 2>/dev/null || true

    click 101
    wait_for 30 report_open && pass "a failed search opens its report" || fail "no report"
    xdotool windowminimize "$xwin"
    wait_for 10 both_hidden && pass "minimizing with a report open hides both" ||
        fail "minimizing left the window ($(xdotool search --onlyvisible --name "$title")) or the report ($(reports))"
    tray_click on_screen || fail "the tray click did not bring the window back"
    report_comes_back "minimized during a report, tray click ($how)"
    sleep 0.5
    "$root/scripts/x11-probe.py" screenshot "$shots/windows-restored-with-report.png"
    probe boxok
    wait_for 10 report_closed || fail "the report did not close"

    # The automatic search fails while the window is in the tray.
    probe settext 108 2
    click 107
    xdotool windowminimize "$xwin"
    wait_for 10 probe wait HIDDEN 1 || fail "minimizing did not hide the window"
    wait_for 20 report_open && pass "the automatic search's report opens while the window is in the tray" ||
        fail "no report from the automatic search"
    tray_click on_screen || fail "the tray click did not bring the window back"
    report_comes_back "a report from the tray, tray click ($how)"
    sleep 0.5
    "$root/scripts/x11-probe.py" screenshot "$shots/windows-restored-with-report-from-tray.png"
    # 退出, after the report of a run that may have come meanwhile. The automatic search still fails,
    # so a new report can open between closing one and the click: a few tries.
    for _ in 1 2 3 4 5 6; do
        report_open && probe boxok && wait_for 10 report_closed
        click 109
        wait_for 10 bash -c "! kill -0 $app 2>/dev/null" && break
    done
    kill -0 "$app" 2>/dev/null && fail "退出 did not end the program"
else
    fail "the window did not appear in the folder with the closed port"
fi
kill -0 "$app" 2>/dev/null && wineserver -k
wait "$app" 2>/dev/null || true

# ---- 8. at 144 DPI --------------------------------------------------------------------------------
# The layout is for 96 DPI and grows with the DPI: MulDiv(v, 144, 96), rounded to the nearest.
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
scale() { echo $(((($1) * 3 + 1) / 2)); }
layout_expected_144() {
    layout_expected 0 0 | while read -r id left top width height; do
        if [ "$id" = client ]; then
            echo "client $(scale "$left") $(scale "$top")"
        else
            echo "$id $(scale "$left") $(scale "$top") $(($(scale "$left + $width") - $(scale "$left"))) $(($(scale "$top + $height") - $(scale "$top")))"
        fi
    done
}
(cd "$folder" && exec wine ticketwatch.exe) >>"$work/ticketwatch.log" 2>&1 &
app=$!
if wait_for 60 probe wait VISIBLE 1; then
    wait_for 5 bash -c "[ \"\$(wine '$probe_exe' layout 2>/dev/null | tr -d '\r' | sort -n)\" = \"\$1\" ]" _ "$(layout_expected_144)" &&
        pass "144 DPI: client area $(scale 583)x$(scale 370), every control scaled" ||
        fail "144 DPI layout differs:"$'\n'"$(diff <(layout_expected_144) <(layout) || true)"
    xwin=$(xdotool search --sync --onlyvisible --name '^ticketwatch - 火车票信息监视$' | head -n1)
    read -r wx wy < <(LC_ALL=C xwininfo -id "$xwin" |
        awk -F: '/Absolute upper-left X/ { x = $2 } /Absolute upper-left Y/ { y = $2 } END { print x + 0, y + 0 }')
    "$root/scripts/x11-probe.py" screenshot "$shots/windows-window-144dpi.png" "$wx" "$wy" "$(scale 583)" "$(scale 370)"
    click 109 || true
    wait_for 30 bash -c "! kill -0 $app 2>/dev/null" || fail "144 DPI: 退出 did not end the program"
else
    fail "144 DPI: the window did not appear"
fi
kill -0 "$app" 2>/dev/null && wineserver -k
wait "$app" 2>/dev/null || true

# ---- 9. the installer -----------------------------------------------------------------------------
setup="$wbuild/ticketwatch-setup-x64.exe"
installer_started=$(date +%s)
if [ -f "$setup" ]; then
    echo "test-windows-window: ticketwatch-setup-x64.exe is $(stat -c %s "$setup") bytes"
    wine_dir() { winepath -u "$(wine cmd /c echo "%$1%" 2>/dev/null | tr -d '\r')" 2>/dev/null; }
    installed="$(wine_dir LOCALAPPDATA)/Programs/Ticketwatch"
    shortcut="$(wine_dir APPDATA)/Microsoft/Windows/Start Menu/Programs/车票监视.lnk"
    run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
    uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Ticketwatch'
    run_entry() { wine reg query "$run_key" /v Ticketwatch 2>/dev/null | tr -d '\r' | grep -i 'ticketwatch.exe'; }
    registered() { wine reg query "$uninstall_key" /v UninstallString 2>/dev/null | grep -qi 'uninstall.exe'; }
    wine "$setup" /S /AUTOSTART=1 >/dev/null 2>&1 || fail "the silent install ended with $?"
    missing=""
    for f in ticketwatch.exe ticketwatch-cli.exe function.ini README.txt uninstall.exe; do
        [ -f "$installed/$f" ] || missing+=" $f"
    done
    [ -z "$missing" ] && pass "silent install: the files in %LOCALAPPDATA%\\Programs\\Ticketwatch" ||
        fail "silent install: missing$missing in $installed"
    [ -f "$shortcut" ] && pass "silent install: the Start-menu entry 车票监视" || fail "no Start-menu entry at $shortcut"
    run_entry >/dev/null && pass "silent install with /AUTOSTART=1: the Run entry ($(run_entry | awk '{ print $NF }'))" ||
        fail "no Run entry"
    registered && pass "silent install: registered in Apps & features" || fail "no uninstall entry"
    # The installed program starts (its example profile) and ends with 退出, writing config.dat.
    (cd "$installed" && exec wine ticketwatch.exe) >>"$work/ticketwatch.log" 2>&1 &
    app=$!
    if wait_for 60 probe wait VISIBLE 1; then
        pass "the installed program starts"
        click 109
        wait_for 30 bash -c "! kill -0 $app 2>/dev/null" || fail "the installed program did not end"
    else
        fail "the installed program did not show its window"
    fi
    kill -0 "$app" 2>/dev/null && wineserver -k
    wait "$app" 2>/dev/null || true
    setup_version=$(probe version "$(winepath -w "$setup")" | tr '\n' '|' || true)
    [[ "$setup_version" == *"|车票监视|"*"|车票监视 安装程序|" ]] &&
        pass "the installer carries its version information ($setup_version)" ||
        fail "the installer's version information: '$setup_version'"
    # An upgrade while the window runs: asked to close as 退出 does, it ends and its file is replaced
    # (the old one carries a byte more).
    printf 'x' >>"$installed/ticketwatch.exe"
    (cd "$installed" && exec wine ticketwatch.exe) >>"$work/ticketwatch.log" 2>&1 &
    app=$!
    if wait_for 60 probe wait VISIBLE 1; then
        status=0
        wine "$setup" /S >/dev/null 2>&1 || status=$?
        [ "$status" -eq 0 ] && pass "upgrade while the window runs: the silent install succeeds" ||
            fail "upgrade while the window runs: the silent install ended with $status"
        wait_for 30 bash -c "! kill -0 $app 2>/dev/null" && pass "upgrade while the window runs: the window ended" ||
            fail "upgrade while the window runs: the window still runs"
        cmp -s "$wbuild/zip-stage/ticketwatch.exe" "$installed/ticketwatch.exe" &&
            pass "upgrade while the window runs: ticketwatch.exe replaced" || fail "upgrade left the old ticketwatch.exe"
    else
        fail "the installed program did not show its window for the upgrade"
    fi
    kill -0 "$app" 2>/dev/null && wineserver -k
    wait "$app" 2>/dev/null || true
    # An upgrade while a report of the window is open: the window is not closed under it, and the
    # silent install fails without waiting out its time.
    cp "$installed/function.ini" "$work/installed-function.ini"
    sed "s/127\.0\.0\.1:8080/127.0.0.1:9/" "$root/examples/function.ini" | gbk >"$installed/function.ini"
    (cd "$installed" && exec wine ticketwatch.exe) >>"$work/ticketwatch.log" 2>&1 &
    app=$!
    if wait_for 60 probe wait VISIBLE 1; then
        click 101
        if wait_for 30 report_open; then
            status=0
            before=$(date +%s)
            wine "$setup" /S >/dev/null 2>&1 || status=$?
            [ "$status" -ne 0 ] && [ $(($(date +%s) - before)) -lt 10 ] &&
                pass "upgrade while a report is open: the silent install fails at once (status $status)" ||
                fail "upgrade while a report is open: status $status after $(($(date +%s) - before)) s"
            kill -0 "$app" 2>/dev/null && report_open && pass "upgrade while a report is open: window and report stay" ||
                fail "upgrade while a report is open: the window or its report went"
            probe boxok || true
            wait_for 10 report_closed || true
        else
            fail "upgrade while a report is open: no report"
        fi
        click 109 || true
        wait_for 30 bash -c "! kill -0 $app 2>/dev/null" || fail "the installed program did not end after its report"
    else
        fail "the installed program did not show its window for the report"
    fi
    kill -0 "$app" 2>/dev/null && wineserver -k
    wait "$app" 2>/dev/null || true
    cp "$work/installed-function.ini" "$installed/function.ini"
    # An upgrade while a command-line watcher of the folder runs: the silent install cannot replace
    # its file and says so by its status, leaving the old one.
    printf 'x' >>"$installed/ticketwatch-cli.exe"
    cp "$installed/ticketwatch-cli.exe" "$work/old-cli.exe"
    (cd "$installed" && exec wine ticketwatch-cli.exe watch --from 北京 --to 上海 --date 2-5 --every 3600) \
        >"$work/watch.log" 2>&1 &
    watcher=$!
    sleep 3
    status=0
    wine "$setup" /S >/dev/null 2>&1 || status=$?
    [ "$status" -ne 0 ] && pass "upgrade while ticketwatch-cli.exe watch runs: the silent install fails (status $status)" ||
        fail "upgrade while ticketwatch-cli.exe watch runs: the silent install returned 0"
    cmp -s "$work/old-cli.exe" "$installed/ticketwatch-cli.exe" && pass "the failed upgrade left ticketwatch-cli.exe" ||
        fail "the failed upgrade changed ticketwatch-cli.exe"
    wineserver -k || true
    wait "$watcher" 2>/dev/null || true
    # An upgrade over the user's own files.
    printf '; mine\r\n' >>"$installed/function.ini"
    printf 'seen\r\n' >"$installed/seen.dat"
    [ -f "$installed/config.dat" ] || printf 'mine\r\n' >"$installed/config.dat"
    for f in function.ini config.dat seen.dat; do cp "$installed/$f" "$work/user-$f"; done
    wine "$setup" /S >/dev/null 2>&1 || fail "the silent upgrade ended with $?"
    kept=true
    for f in function.ini config.dat seen.dat; do cmp -s "$work/user-$f" "$installed/$f" || kept=false; done
    $kept && pass "upgrade: the user's function.ini, config.dat and seen.dat kept" || fail "upgrade changed the user's files"
    run_entry >/dev/null && pass "upgrade: the start at logon kept" || fail "upgrade dropped the Run entry"
    # The uninstaller's pages, for the screenshots: its first page, then the components.
    (wine "$installed/uninstall.exe" >/dev/null 2>&1 &)
    if uninstaller=$(timeout 30 xdotool search --sync --onlyvisible --name '卸载' 2>/dev/null | head -n1) && [ -n "$uninstaller" ]; then
        sleep 1
        "$root/scripts/x11-probe.py" screenshot "$shots/windows-uninstaller-confirm.png"
        xdotool windowactivate --sync "$uninstaller" 2>/dev/null || true
        xdotool key Return
        sleep 1
        "$root/scripts/x11-probe.py" screenshot "$shots/windows-uninstaller-components.png"
        xdotool key Escape
    fi
    wait_for 10 bash -c "[ -z \"\$(xdotool search --onlyvisible --name '卸载' 2>/dev/null)\" ]" ||
        echo "test-windows-window: note: the uninstaller's window stayed"
    wineserver -k || true
    # The uninstall entry's quiet form, which waits for the uninstall and ends with its status.
    quiet=$(wine reg query "$uninstall_key" /v QuietUninstallString 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ *//p')
    quiet_dir=${quiet#*'_?='}
    [[ "$quiet" == '"'*'\uninstall.exe" /S _?='* ]] && [ "$(winepath -u "$quiet_dir" 2>/dev/null)" = "$installed" ] &&
        pass "the quiet uninstall waits: $quiet" || fail "the quiet uninstall string: '$quiet'"
    listing() { (cd "$installed" && ls | tr '\n' ' '); }
    # A silent uninstall while a command-line watcher of the folder runs: it cannot remove the
    # watcher's file, says so by its status and removes nothing.
    (cd "$installed" && exec wine ticketwatch-cli.exe watch --from 北京 --to 上海 --date 2-5 --every 3600) \
        >"$work/watch.log" 2>&1 &
    watcher=$!
    sleep 3
    files_before=$(listing)
    status=0
    wine "$installed/uninstall.exe" /S "_?=$quiet_dir" >/dev/null 2>&1 || status=$?
    [ "$status" -ne 0 ] && pass "silent uninstall while ticketwatch-cli.exe watch runs: it fails (status $status)" ||
        fail "silent uninstall while ticketwatch-cli.exe watch runs: status 0"
    [ "$(listing)" = "$files_before" ] && [ -f "$shortcut" ] && run_entry >/dev/null && registered &&
        pass "the failed uninstall removed nothing: files, Start-menu entry, Run entry, Apps & features entry" ||
        fail "the failed uninstall left $(listing) (before: $files_before), or removed an entry"
    wineserver -k || true
    wait "$watcher" 2>/dev/null || true
    # A silent uninstall while the window runs: asked to close as 退出 does, it ends, and the quiet
    # form returns when the program is gone; uninstall.exe goes right after.
    (cd "$installed" && exec wine ticketwatch.exe) >>"$work/ticketwatch.log" 2>&1 &
    app=$!
    if wait_for 60 probe wait VISIBLE 1; then
        status=0
        wine "$installed/uninstall.exe" /S "_?=$quiet_dir" >/dev/null 2>&1 || status=$?
        [ "$status" -eq 0 ] && ! [ -e "$installed/ticketwatch.exe" ] && ! [ -e "$installed/ticketwatch-cli.exe" ] &&
            ! registered && pass "silent uninstall while the window runs: status 0, the program gone on return" ||
            fail "silent uninstall while the window runs: status $status, left $(listing)"
        wait_for 10 bash -c "! [ -e '$installed/uninstall.exe' ]" && pass "the quiet uninstall: uninstall.exe gone after it" ||
            fail "the quiet uninstall left uninstall.exe"
        wait_for 30 bash -c "! kill -0 $app 2>/dev/null" && pass "silent uninstall while the window runs: the window ended" ||
            fail "silent uninstall while the window runs: the window still runs"
        cmp -s "$work/user-function.ini" "$installed/function.ini" && cmp -s "$work/user-seen.dat" "$installed/seen.dat" &&
            [ -f "$installed/config.dat" ] && pass "silent uninstall while the window runs: the user's files kept" ||
            fail "silent uninstall while the window runs: the user's files changed"
    else
        fail "the installed program did not show its window for the uninstall"
    fi
    kill -0 "$app" 2>/dev/null && wineserver -k
    wait "$app" 2>/dev/null || true
    # Installed again for the uninstall that returns at once; config.dat as the window left it.
    wine "$setup" /S /AUTOSTART=1 >/dev/null 2>&1 || fail "the silent install after the uninstall ended with $?"
    cp "$installed/config.dat" "$work/user-config.dat"
    # A silent uninstall: the uninstaller copies itself away and returns at once.
    wine "$installed/uninstall.exe" /S >/dev/null 2>&1 || fail "the silent uninstall ended with $?"
    wait_for 30 bash -c "[ ! -e '$installed/uninstall.exe' ] && [ ! -e '$installed/ticketwatch.exe' ]" &&
        pass "silent uninstall: the program gone" || fail "silent uninstall left $(ls "$installed" | tr '\n' ' ')"
    kept=true
    for f in function.ini config.dat seen.dat; do cmp -s "$work/user-$f" "$installed/$f" || kept=false; done
    $kept && pass "silent uninstall: the user's files kept" || fail "silent uninstall removed the user's files"
    ! [ -e "$shortcut" ] && ! run_entry >/dev/null && ! registered &&
        pass "silent uninstall: Start-menu entry, Run entry and Apps & features entry gone" ||
        fail "silent uninstall left the shortcut, the Run entry or the uninstall entry"
    echo "test-windows-window: the installer's steps took $(($(date +%s) - installer_started)) s"
else
    fail "no $setup (makensis missing at build time?)"
fi

echo "test-windows-window: $failures failure(s) in $(($(date +%s) - started)) s; screenshots in $shots"
[ "$failures" -eq 0 ]
