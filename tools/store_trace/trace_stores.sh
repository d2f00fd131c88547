#!/bin/bash
# SPDX-License-Identifier: MIT
# Traces every value the scenes store (each single and double) and every rounding to an
# integer, in a native build and in the WebAssembly build under node, and compares the two
# traces: which stored values differ, and how close the values came to rounding the other way.
# Compiles an instrumented copy of src/ in a scratch folder; the tree itself is left as it is.
#
#   tools/store_trace/trace_stores.sh [FPS]      (default 60; 1000 takes about 3 minutes and
#                                                 two traces of about 370 MB)
#
# The native side is compiled with clang++, which evaluates a call's arguments in the same order
# as Emscripten's clang, so both traces list the values in one order; its recording is checked
# against the native program's first, so it computes what the native program does.
set -euo pipefail
fps=${1:-60}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$(mktemp -d /tmp/kelmori-store-trace.XXXXXX)
echo "scratch folder: $work"
cp -r "$root/src" "$work/src"
mkdir -p "$work/generated"
version=$(sed -n 's/^project(kelmori VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
sed "s/@PROJECT_VERSION@/$version/" "$root/src/version.h.in" >"$work/generated/version.h"

# Every store the scenes and the clock write is a static_cast to float or double; every rounding
# to an integer goes through round_to_int16.
for file in "$work"/src/demo/*.cpp "$work/src/runtime/clock.h"; do
  name=$(basename "$file")
  sed -i -e "s/static_cast<float>(/kelmori_trace::store<float>(\"$name\", __LINE__, /g" \
         -e "s/static_cast<double>(/kelmori_trace::store<double>(\"$name\", __LINE__, /g" "$file"
done
# (One fistp on x87, the double-double class's own rint in WebAssembly.)
sed -i -e 's/^\(  const Extended rounded = \(std::\)\?rint(value);\)$/\1\n  kelmori_trace::rounded(value, rounded);/' \
  -e 's/^\(  asm("fistpll %0" : "=m"(rounded) : "t"(value) : "st");\)$/\1\n  kelmori_trace::rounded(value, rounded);/' \
  "$work/src/runtime/numeric.h"
grep -q kelmori_trace::rounded "$work/src/runtime/numeric.h" ||
  { echo "$0: round_to_int16 has changed shape; trace it by hand" >&2; exit 1; }

cd "$work"
sources=(src/runtime/*.cpp src/demo/*.cpp src/host/command_line/*.cpp
         src/host/virtual_time/virtual_machine.cpp src/host/recorders/folder/folder_recorder.cpp
         src/host/recorders/picture/picture_recorder.cpp src/host/recorders/shared/png_writer.cpp
         src/host/recorders/shared/progress.cpp src/host/recorders/shared/staged_file.cpp
         src/host/recorders/folder/wav_writer.cpp src/host/scaling/channel_palette.cpp
         src/host/scaling/plane_scaler.cpp src/host/signals/interrupt.cpp
         src/host/timeline/demo_timeline.cpp src/host/timeline/from_moment.cpp
         src/host/node/no_terminal.cpp src/host/node/node_main.cpp)
flags=(-std=c++20 -O2 -ffp-contract=off -fno-fast-math -Isrc -Igenerated
       -include "$here/store_trace.h")
clang++ "${flags[@]}" "${sources[@]}" src/host/recorders/shared/png_file_libpng.cpp -lpng -o native &
NODE_PATH=/usr/share/nodejs em++ "${flags[@]}" -fwasm-exceptions "${sources[@]}" \
  src/host/node/png_file_node.cpp -sENVIRONMENT=node -sNODERAWFS=1 -sWASM_ASYNC_COMPILATION=0 \
  -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1 -o wasm.js &
wait %1 && wait %2

mkdir -p native-run wasm-run
(cd native-run && ../native --record frames --fps "$fps" --quiet) &
(cd wasm-run && node ../wasm.js --record frames --fps "$fps" --quiet) &
wait %1 && wait %2
"$root/build/kelmori" --record reference --fps "$fps" --quiet
"$root/build/kelmori-compare-recordings" reference native-run/frames | tail -n 2
node "$here/compare_traces.js" native-run/store-trace.txt wasm-run/store-trace.txt
