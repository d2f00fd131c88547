#!/bin/bash
# SPDX-License-Identifier: MIT
# The README's animated preview, docs/preview.gif: two to three seconds of each of the demo's
# five parts, recorded by the program itself as 320x240 GIFs (--from and --to pick the
# seconds, the GIF's default 50 frames a second) and joined end to end by tools/join_gifs.py.
#
# Usage: tools/make_preview.sh [BINARY] [OUT]     (default: build/kelmori docs/preview.gif)
set -euo pipefail

bin=${1:-build/kelmori}
out=${2:-docs/preview.gif}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Each part: its name and the seconds of the demo it shows.
parts=(
  "title 3.5 5.5"     # the background stepping through its colours under the red title
  "blob 12 14"
  "star 30 32"
  "cube 47 49"
  "closing 62 65"     # the greetings while the tune plays
)
clips=()
for part in "${parts[@]}"; do
  read -r name from to <<<"$part"
  "$bin" --record "$work/$name.gif" --size 320x240 --from "$from" --to "$to" --quiet
  clips+=("$work/$name.gif")
done
"$(dirname "$0")/join_gifs.py" "$out" "${clips[@]}"
echo "$out: $(stat -c %s "$out") bytes"
