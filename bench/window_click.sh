#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# How soon the window shows the new frame after a click on its timeline bar and after a step
# of a drag: the program in its default window under an Xvfb of its own (1280x1024, so the
# window is 1280x960, refreshed at the 60 Hz that SDL assumes when the display reports no
# rate), sound through SDL's dummy driver, clicked by build/kelmori-window-click.
#
#   bench/window_click.sh [BUILD_DIR] [CLICKS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
clicks=${2:-40}

exec {ready}<> <(:)
Xvfb -displayfd "$ready" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
server=$!
program=
trap 'kill $program "$server" 2>/dev/null; wait 2>/dev/null || true' EXIT
read -r -t 30 number <&"$ready" || { echo "Xvfb did not start" >&2; exit 1; }

DISPLAY=":$number" SDL_AUDIODRIVER=dummy "$build/kelmori" &
program=$!
DISPLAY=":$number" "$build/kelmori-window-click" "$clicks"
