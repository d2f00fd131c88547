#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window host's CPU use at its default pacing: one whole run of the demo in the default
# window under an Xvfb of its own (1280x1024, so the window is 1280x960, refreshed at the 60 Hz
# that SDL assumes when the display reports no rate), sound through SDL's dummy driver. Prints
# the process's user and system time over its wall time, as a share of one core.
#
#   bench/window_cpu.sh [build/kelmori] [extra options for kelmori...]
set -euo pipefail
cd "$(dirname "$0")/.."
binary=${1:-build/kelmori}
shift || true

exec {ready}<> <(:)
Xvfb -displayfd "$ready" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true' EXIT
read -r -t 30 number <&"$ready" || { echo "Xvfb did not start" >&2; exit 1; }

times=$(mktemp)
DISPLAY=":$number" SDL_AUDIODRIVER=dummy /usr/bin/time -f "%U %S %e" -o "$times" \
  "$binary" "$@"
read -r user system wall <"$times"
rm -f "$times"
awk -v u="$user" -v s="$system" -v w="$wall" 'BEGIN {
  printf "user %.2f s + system %.2f s over %.1f s: %.1f%% of one core\n", u, s, w, 100 * (u + s) / w
}'
