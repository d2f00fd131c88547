#!/bin/bash
# SPDX-License-Identifier: MIT
# Records the whole demo with the native recorder and with the WebAssembly one under node, at
# each frame rate given and once across midnight, and compares the two folders as decoded
# pixels and samples; then one picture scaled to 4:3 (the scaler and the RGB encoder), and that
# kelmori-node refuses what it cannot record. Exits non-zero when anything differs; the folders are then kept for a look.
#
#   tests/node/compare_with_native.sh NATIVE_BUILD WEB_BUILD FPS...
#   tests/node/compare_with_native.sh build build-web 60 30
set -euo pipefail
if [ $# -lt 3 ]; then
  echo "usage: $0 NATIVE_BUILD WEB_BUILD FPS..." >&2
  exit 2
fi
native=$1/kelmori
compare=$1/kelmori-compare-recordings
node_recorder=$2/kelmori-node.js
scratch=$2/compare-with-native
shift 2
for tool in "$native" "$compare" "$node_recorder"; do
  [ -f "$tool" ] || { echo "$0: $tool is missing: build it first" >&2; exit 2; }
done
status=0
# Records one run with both recorders, the options after its name given to both, and compares.
compare_run() {
  local name=$1
  shift
  local folder=$scratch/$name
  rm -rf "$folder"
  mkdir -p "$folder"
  "$native" --record "$folder/native" --quiet "$@"
  node "$node_recorder" --record "$folder/node" --quiet "$@"
  echo "== $*: native against WebAssembly under node"
  if "$compare" "$folder/native" "$folder/node" > "$folder/differences.txt"; then
    tail -n 2 "$folder/differences.txt"
    rm -rf "$folder"
  else
    head -n 20 "$folder/differences.txt"
    echo "$0: with $* the recordings differ; all of it in $folder/differences.txt" >&2
    status=1
  fi
}
for fps in "$@"; do compare_run "fps-$fps" --fps "$fps"; done
# Across midnight, where the scenes carry their elapsed time over by the clock's day (an
# extended sum of its own), with a pause and a key in the closing screen's pause.
compare_run midnight --start-time 23:59:55 --keys 40:pause,41:space,66:a

folder=$scratch/picture
rm -rf "$folder"
mkdir -p "$folder"
"$native" --record "$folder/native.png" --at 47 --size 640x480 --quiet
node "$node_recorder" --record "$folder/node.png" --at 47 --size 640x480 --quiet
echo "== the cube at 47 s, scaled to 640x480: native against WebAssembly under node"
if "$compare" "$folder/native.png" "$folder/node.png"; then rm -rf "$folder"; else status=1; fi

# Without --record, or asked for a video: exit code 2 and one line, nothing written.
for arguments in "" "--record $scratch/demo.mp4"; do
  code=0
  # shellcheck disable=SC2086  # the arguments are split on purpose
  node "$node_recorder" $arguments 2>"$scratch/error.txt" || code=$?
  if [ "$code" != 2 ] || [ "$(wc -l <"$scratch/error.txt")" != 1 ] || [ -e "$scratch/demo.mp4" ]; then
    echo "$0: kelmori-node $arguments: exit code $code, stderr:" >&2
    cat "$scratch/error.txt" >&2
    status=1
  fi
done
exit $status
