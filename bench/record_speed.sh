#!/bin/bash
# SPDX-License-Identifier: MIT
# How many times faster than real time the whole demo is recorded into one MP4 at the default
# size (1440x1080, 60 frames a second), as `kelmori --record demo.mp4` does it: the whole
# process, start to exit, measured from outside. The goal is at least 4 times real time.
# Another NAME measures that kind of recording instead: demo.avi, demo.gif, demo.webm.
#
# Usage: bench/record_speed.sh [BINARY] [RUNS] [NAME]   (default: build/kelmori 3 demo.mp4)
set -euo pipefail

bin=${1:-build/kelmori}
runs=${2:-3}
name=${3:-demo.mp4}
readonly goal=4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "$(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) before the runs"
speeds=()
for run in $(seq "$runs"); do
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$bin" --record "$work/$name" 2>"$work/log"
  read -r elapsed user sys rss <"$work/time"
  # The program's own summary line names the virtual seconds it recorded.
  demo=$(sed -n 's/^kelmori: recorded \([0-9.]*\) s .*/\1/p' "$work/log")
  speed=$(awk -v d="$demo" -v e="$elapsed" 'BEGIN { printf "%.1f", d / e }')
  size=$(stat -c %s "$work/$name")
  printf 'run %d: %s s of demo in %5.1f s = %4.1fx real time (user %s s, system %s s),' \
    "$run" "$demo" "$elapsed" "$speed" "$user" "$sys"
  printf ' %.1f MB, peak RSS %.0f MB\n' "$(awk -v b="$size" 'BEGIN { print b / 1e6 }')" \
    "$(awk -v k="$rss" 'BEGIN { print k / 1024 }')"
  speeds+=("$speed")
done
median=$(printf '%s\n' "${speeds[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
echo "median: ${median}x real time (goal: at least ${goal}x)"
awk -v m="$median" -v g="$goal" 'BEGIN { exit !(m >= g) }'
