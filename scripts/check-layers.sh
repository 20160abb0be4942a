#!/usr/bin/env bash
# Checks that the includes between the folders of src/ are exactly the arrows that
# docs/architecture.md draws in its table of layers: no include the table does not allow, and no
# arrow in the table that no include uses any more. Run by CTest as "layers".
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
doc="$root/docs/architecture.md"
allowed=$(mktemp) actual=$(mktemp)
trap 'rm -f "$allowed" "$actual"' EXIT

# Table rows: | `folder` | `a`, `b` | ... (a dash for none).
grep -E '^\| `[a-z]+` \|' "$doc" | while IFS='|' read -r _ folder uses _; do
    folder=$(tr -d ' `' <<<"$folder")
    for used in $(grep -oE '`[a-z]+`' <<<"$uses" | tr -d '`'); do
        echo "$folder -> $used"
    done
done | sort -u >"$allowed"

for dir in "$root"/src/*/; do
    folder=$(basename "$dir")
    grep -rhoE '^#include "[a-z]+/' "$dir" | sed -E 's/#include "([a-z]+)\//\1/' | sort -u |
        while read -r used; do
            if [ "$used" != "$folder" ]; then echo "$folder -> $used"; fi
        done
done | sort -u >"$actual"

status=0
if extra=$(comm -13 "$allowed" "$actual") && [ -n "$extra" ]; then
    echo "Includes that docs/architecture.md does not draw:"
    sed 's/^/  /' <<<"$extra"
    status=1
fi
if unused=$(comm -23 "$allowed" "$actual") && [ -n "$unused" ]; then
    echo "Arrows in docs/architecture.md that no include uses:"
    sed 's/^/  /' <<<"$unused"
    status=1
fi
[ $status -eq 0 ] && echo "The includes between folders are the $(wc -l <"$actual") arrows of docs/architecture.md."
exit $status
