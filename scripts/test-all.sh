#!/usr/bin/env bash
# `make test`: every test of the project, in the order a failure is cheapest to see.
#  1. The Linux build and its tests (unit, integration, window and package tests).
#  2. The engine tests again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
#  3. The Windows programs under Wine: the engine tests and the command-line tool, then the window.
# The Windows cross build does not wait its turn: it starts at once in the background at the lowest
# priority and takes only what the Linux builds and tests leave of the processors (links, the last
# long file of a build, tests waiting on sockets and timers). Each step prints how long it took.
set -euo pipefail
make=${MAKE:-make}
build=${BUILD:-build}
windows_build=${WINDOWS_BUILD:-build-windows}
started=$SECONDS

step() {
    local name=$1 from=$SECONDS
    shift
    echo "test: $name"
    "$@"
    echo "test: $name took $((SECONDS - from)) s"
}

windows_log=$(mktemp /tmp/tw-windows-build-XXXXXX.log)
(nice -n 19 "$make" --no-print-directory windows >"$windows_log" 2>&1) &
windows_pid=$!
kill_tree() {
    local child
    for child in $(pgrep -P "$1" || true); do kill_tree "$child"; done
    kill "$1" 2>/dev/null || true
}
stop_windows_build() {
    if [ -n "$windows_pid" ]; then
        kill_tree "$windows_pid"
        wait "$windows_pid" 2>/dev/null || true
    fi
    rm -f "$windows_log"
}
trap stop_windows_build EXIT

step "Linux build" "$make" --no-print-directory build
step "Linux tests" ctest --test-dir "$build" --output-on-failure -j "${JOBS:-2}"
step "sanitized build and tests" "$make" --no-print-directory test-asan

echo "test: Windows build (in the background since the start)"
from=$SECONDS
windows_status=0
wait "$windows_pid" || windows_status=$?
windows_pid=""
cat "$windows_log"
[ "$windows_status" -eq 0 ] || { echo "test: the Windows build failed"; exit "$windows_status"; }
echo "test: Windows build waited for $((SECONDS - from)) s"

step "Windows tests" "$make" --no-print-directory test-windows
step "Windows window" "$make" --no-print-directory test-windows-window
echo "test: all passed in $((SECONDS - started)) s"
