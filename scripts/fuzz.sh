#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for the given number of seconds each. A dictionary
# fuzz/<Target>Fuzz.dict beside a target's source is passed to it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-fuzz}
seconds=${2:-60}
for f in "$build"/fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048)
  dict=$(find "$root/fuzz" -maxdepth 1 -iname "${name#fuzz_}.dict" | head -n 1)
  [ -n "$dict" ] && args+=(-dict="$dict")
  echo "== $name for ${seconds}s"
  "$f" "${args[@]}" "$corpus"
done
