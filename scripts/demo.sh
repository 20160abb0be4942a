#!/usr/bin/env bash
# The demo: one search of the bundled example site with the command-line tool.
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
ex=examples
LC_ALL=C.UTF-8 "$build/src/ticketwatch-cli" search --profile "$ex/function.ini" --from 北京 --to '上海|广州' \
    --date '2-5|2-6' --keywords "$ex/keywords.txt" --page "$ex/site/piao/上海.html" --page "$ex/site/piao/广州.html"
