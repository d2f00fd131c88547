#!/bin/bash
# SPDX-License-Identifier: MIT
# The performance figures of `make bench`: the display services and scene frames against the
# bare memory cost of a frame (build/kelmori-bench), then the whole program: recording speed
# and memory, and the window host's CPU share, memory and start-up under Xvfb.
#
# It writes what it measured into docs/performance.md (bench/figures_section.sh says how).
#
# Usage: bench/run.sh [BUILD_DIR]     (default: build)
set -euo pipefail

# How busy the machine was before any of this started.
load_at_start=$(cut -d' ' -f1-3 /proc/loadavg)

build=${1:-build}
bin=$build/kelmori
work=$(mktemp -d)
window_pid=
window_crt_pid=
tmux_socket=kelmori-bench-$$
cleanup() {
  if [ -n "$window_pid" ]; then kill "$window_pid" 2>/dev/null || true; fi
  if [ -n "$window_crt_pid" ]; then kill "$window_crt_pid" 2>/dev/null || true; fi
  tmux -L "$tmux_socket" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Recording writes one frame per 1/60 s of virtual time.
readonly fps=60
# The display's refresh the window host paces itself by under Xvfb.
readonly xvfb_screen="-screen 0 1280x1024x24"

summary=()
table=()    # the summary's rows, for docs/performance.md
details=()  # the single measurements behind them, likewise
# Adds a line to the closing summary: what, figure, target, whether it is met (awk condition).
target() {
  local what=$1 figure=$2 goal=$3 condition=$4
  local met
  met=$(awk -v x="$figure" "BEGIN { print (x $condition) ? \"met\" : \"NOT met\" }")
  summary+=("$(printf '%-50s %10s   %-12s %s' "$what" "$figure" "$goal" "$met")")
  table+=("| $what | $figure | $goal | $met |")
}
note() {
  summary+=("$(printf '%-50s %s' "$1" "$2")")
  table+=("| $1 | $2 | | |")
}
# Prints a measurement and keeps it for the figures' section.
say() {
  echo "$*"
  details+=("- $*")
}

# GNU time's figures of a finished command: elapsed, user, system seconds and peak RSS in KB.
timed() {
  local out=$1
  shift
  /usr/bin/time -f '%e %U %S %M' -o "$out" "$@"
}
mb() { awk -v kb="$1" 'BEGIN { printf "%.1f", kb / 1024 }'; }

echo "== Display services and scene frames (ns per operation, medians of 5)"
# Repetitions in random order, so a change in the machine's load while it runs moves every
# figure alike instead of a few of them, the floor among them.
"$build/kelmori-bench" --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_min_time=0.1 | tee "$work/bench.txt"
# The frames' targets, from the benchmark's own table.
while read -r frame _ ratio goal_op goal verdict rest; do
  target "$frame (x BM_MemoryFloor)" "$ratio" "$goal_op $goal" "<= $goal"
  read -r peer speed_up peer_op peer_goal _ <<<"$rest"
  if [ -n "$peer" ]; then
    target "$frame speed-up over $peer" "$speed_up" "$peer_op $peer_goal" ">= $peer_goal"
  fi
done < <(awk '/^Targets/ { on = 1; next } on && /^BM_Frame/' "$work/bench.txt")
# Each look's frame at 1440x1080 against the sharp scaler's frame of the same kind, from the
# medians of this run: the window's CPU scaler and the video's planes.
while read -r look_name ratio; do
  target "$look_name (x sharp)" "$ratio" "<= 3" "<= 3"
done < <(awk '
  function ns(value, unit) {
    return value * (unit == "ms" ? 1e6 : unit == "us" ? 1e3 : unit == "s" ? 1e9 : 1)
  }
  $1 ~ /^BM_(SurfaceScaler\/1440x1080|PlaneScaler\/1440x1080_yuv)(\/[a-z]+)?_median$/ {
    name = $1; sub("_median$", "", name); time[name] = ns($2, $3); order[++n] = name
  }
  END {
    for (i = 1; i <= n; i++) {
      name = order[i]; base = name; sub("/[a-z]+$", "", base)
      if (name != base && time[base] > 0) printf "%s %.2f\n", name, time[name] / time[base]
    }
  }' "$work/bench.txt")

echo
echo "== The window host under Xvfb, default pacing"
window_log=$work/window.log
window_figures=$work/window.time
if command -v xvfb-run >/dev/null; then
  # Start-up: from the moment the program is started to the first picture presented, five
  # times, each run ended with SIGTERM as soon as it has logged.
  xvfb-run -a -s "$xvfb_screen" bash -c '
    bin=$1 log=$2
    for run in 1 2 3 4 5; do
      start=$(date +%s.%N)
      KELMORI_FIRST_FRAME_LOG=1 SDL_AUDIODRIVER=dummy "$bin" 2>"$log" &
      pid=$!
      for _ in $(seq 500); do grep -q "first frame on view" "$log" && break; sleep 0.01; done
      kill -TERM "$pid"
      wait "$pid" || true
      shown=$(sed -n "s/.*first frame on view at \([0-9.]*\).*/\1/p" "$log")
      [ -n "$shown" ] && awk -v a="$start" -v b="$shown" "BEGIN { printf \"%.1f\n\", (b - a) * 1000 }"
    done' _ "$bin" "$work/first.log" >"$work/startup.txt" || true
  if [ -s "$work/startup.txt" ]; then
    startup=$(sort -n "$work/startup.txt" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
    say "window: start to first frame on view, ms, 5 runs: $(tr '\n' ' ' <"$work/startup.txt")"
    target "window: start to first frame, median (ms)" "$startup" "<= 100" "<= 100"
  else
    note "window: start to first frame" "no figure (the host logged no first frame)"
  fi
  # The whole demo in the window, in the background while the recordings below run on other
  # cores; its CPU time is its own whatever runs beside it.
  (SDL_AUDIODRIVER=dummy xvfb-run -a -s "$xvfb_screen" \
    /usr/bin/time -f '%e %U %S %M' -o "$window_figures" "$bin" >"$window_log" 2>&1) &
  window_pid=$!
  # And beside it with the crt look, which the CPU draws at the picture's size.
  (SDL_AUDIODRIVER=dummy xvfb-run -a -s "$xvfb_screen" \
    /usr/bin/time -f '%e %U %S %M' -o "$work/window-crt.time" "$bin" --look crt \
    >"$work/window-crt.log" 2>&1) &
  window_crt_pid=$!
  echo "playing the whole demo in the window (about 70 s) while the recordings run"
else
  note "window host" "skipped: xvfb-run is not installed"
fi

echo
echo "== The terminal host in a 100x40 tmux pane, symbols in true colour"
# In a pane of a tmux server of this script's own; `pane CMD` runs CMD there in a new window.
pane() {
  tmux -u -L "$tmux_socket" -f /dev/null new-session -d -x 100 -y 40 -e TERM=xterm-256color \
    -e COLORTERM=truecolor -e LANG=C.UTF-8 "$1"
}
terminal_pid=
if command -v tmux >/dev/null; then
  # Start-up: from the moment the program is started to its first picture handed to the
  # terminal, five times, each run ended with Ctrl+\ as soon as it has logged.
  : >"$work/terminal-startup.txt"
  for run in 1 2 3 4 5; do
    rm -f "$work/tstart" "$work/tfirst.log"
    pane "date +%s.%N >$work/tstart; KELMORI_FIRST_FRAME_LOG=1 exec $bin --terminal --mute 2>$work/tfirst.log"
    for _ in $(seq 500); do grep -q "first frame on view" "$work/tfirst.log" 2>/dev/null && break; sleep 0.01; done
    tmux -L "$tmux_socket" send-keys 'C-\' 2>/dev/null || true
    sleep 0.2
    tmux -L "$tmux_socket" kill-server 2>/dev/null || true
    shown=$(sed -n "s/.*first frame on view at \([0-9.]*\).*/\1/p" "$work/tfirst.log")
    if [ -n "$shown" ]; then
      awk -v a="$(cat "$work/tstart")" -v b="$shown" 'BEGIN { printf "%.1f\n", (b - a) * 1000 }' \
        >>"$work/terminal-startup.txt"
    fi
  done
  if [ -s "$work/terminal-startup.txt" ]; then
    startup=$(sort -n "$work/terminal-startup.txt" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
    say "terminal: start to first picture, ms, 5 runs: $(tr '\n' ' ' <"$work/terminal-startup.txt")"
    target "terminal: start to first picture, median (ms)" "$startup" "<= 100" "<= 100"
  else
    note "terminal: start to first picture" "no figure (the host logged no first picture)"
  fi
  # The whole demo in the pane, in the background while the recordings run, as the window's.
  pane "/usr/bin/time -f '%e %U %S %M' -o $work/terminal.time.part $bin --terminal --mute 2>/dev/null; mv $work/terminal.time.part $work/terminal.time"
  terminal_pid=yes
  echo "playing the whole demo in the terminal (about 70 s) while the recordings run"
else
  note "terminal host" "skipped: tmux is not installed"
fi

echo
echo "== Recording on virtual time"
timed "$work/record.time" "$bin" --record "$work/frames" --quiet
read -r elapsed user sys rss <"$work/record.time"
frames=$(find "$work/frames" -name 'frame-*.png' | wc -l)
demo_seconds=$(awk -v n="$frames" -v fps="$fps" 'BEGIN { printf "%.1f", n / fps }')
speed=$(awk -v d="$demo_seconds" -v e="$elapsed" 'BEGIN { printf "%.1f", d / e }')
wav="and audio.wav"
[ -f "$work/frames/audio.wav" ] || wav="(no audio.wav written)"
say "PNG frames $wav: $frames frames, $demo_seconds s of demo in $elapsed s" \
  "(user $user s, system $sys s), peak RSS $(mb "$rss") MB"
target "record PNG + WAV: times real time" "$speed" ">= 15" ">= 15"
target "record PNG + WAV: peak RSS (MB)" "$(mb "$rss")" "<= 25" "<= 25"
rm -rf "$work/frames"

if "$bin" --help | grep -q 'FILE.mp4'; then
  timed "$work/mp4.time" "$bin" --record "$work/demo.mp4" --quiet
  read -r elapsed user sys rss <"$work/mp4.time"
  speed=$(awk -v d="$demo_seconds" -v e="$elapsed" 'BEGIN { printf "%.1f", d / e }')
  say "MP4: $demo_seconds s of demo in $elapsed s (user $user s, system $sys s over its" \
    "threads), peak RSS $(mb "$rss") MB"
  target "record MP4: times real time" "$speed" ">= 5" ">= 5"
  note "record MP4: peak RSS (MB)" "$(mb "$rss")"
  timed "$work/mp4-crt.time" "$bin" --record "$work/crt.mp4" --look crt --quiet
  read -r elapsed user sys rss <"$work/mp4-crt.time"
  speed=$(awk -v d="$demo_seconds" -v e="$elapsed" 'BEGIN { printf "%.1f", d / e }')
  say "MP4 with --look crt: $demo_seconds s of demo in $elapsed s (user $user s, system $sys s)"
  target "record MP4 with --look crt: times real time" "$speed" ">= 5" ">= 5"
  rm -f "$work/demo.mp4" "$work/crt.mp4"
else
  note "record MP4" "skipped: this build has no --record FILE.mp4"
fi

if [ -n "$window_pid" ]; then
  status=0
  wait "$window_pid" || status=$?
  window_pid=
  if [ "$status" -eq 0 ] && [ -s "$window_figures" ]; then
    read -r elapsed user sys rss <"$window_figures"
    share=$(awk -v u="$user" -v s="$sys" -v e="$elapsed" 'BEGIN { printf "%.1f", (u + s) / e * 100 }')
    say "window: the whole demo in $elapsed s, user $user s + system $sys s," \
      "peak RSS $(mb "$rss") MB"
    target "window: CPU, % of one core over the run" "$share" "<= 5" "<= 5"
    target "window: peak RSS (MB)" "$(mb "$rss")" "<= 40" "<= 40"
  else
    echo "the window host failed (exit $status):"
    cat "$window_log"
    note "window host" "no figures: it exited with $status"
  fi
fi

if [ -n "$window_crt_pid" ]; then
  status=0
  wait "$window_crt_pid" || status=$?
  window_crt_pid=
  if [ "$status" -eq 0 ] && [ -s "$work/window-crt.time" ]; then
    read -r elapsed user sys rss <"$work/window-crt.time"
    share=$(awk -v u="$user" -v s="$sys" -v e="$elapsed" 'BEGIN { printf "%.1f", (u + s) / e * 100 }')
    say "window with --look crt: the whole demo in $elapsed s, user $user s + system $sys s"
    target "window with --look crt: CPU, % of one core" "$share" "<= 10" "<= 10"
  else
    cat "$work/window-crt.log"
    note "window with --look crt" "no figures: it exited with $status"
  fi
fi
if [ -n "$terminal_pid" ]; then
  for _ in $(seq 1200); do [ -s "$work/terminal.time" ] && break; sleep 0.1; done
  if [ -s "$work/terminal.time" ]; then
    read -r elapsed user sys rss <"$work/terminal.time"
    share=$(awk -v u="$user" -v s="$sys" -v e="$elapsed" 'BEGIN { printf "%.1f", (u + s) / e * 100 }')
    say "terminal: the whole demo in $elapsed s, user $user s + system $sys s," \
      "peak RSS $(mb "$rss") MB"
    target "terminal at 100x40: CPU, % of one core" "$share" "<= 10" "<= 10"
  else
    note "terminal host" "no figures: the run did not finish"
  fi
fi
# Bytes written per second of demo, from the benchmark's whole runs on virtual time.
while read -r name bytes; do
  mbs=$(awk -v b="$bytes" 'BEGIN { printf "%.3f", b / 1e6 }')
  if [ "$name" = "BM_TerminalRun/100/40" ]; then
    target "terminal at 100x40: MB written per s of demo" "$mbs" "<= 1" "<= 1"
  else
    size=${name#BM_TerminalRun/}
    note "terminal at ${size/\//x}: MB written per s of demo" "$mbs"
  fi
done < <(awk '
  # The console table has a column per counter; its header names them.
  $1 == "Benchmark" { for (i = 1; i <= NF; i++) if ($i == "bytes_per_demo_s") column = i }
  column && $1 ~ /^BM_TerminalRun\// && $1 !~ /_(mean|stddev|cv)$/ {
    name = $1; sub("/iterations:1", "", name); sub("_median$", "", name)
    v = $(column + (NF - header_fields)); unit = substr(v, length(v))
    if (unit == "k") v = substr(v, 1, length(v) - 1) * 1e3
    else if (unit == "M") v = substr(v, 1, length(v) - 1) * 1e6
    print name, v
  }
  $1 == "Benchmark" { header_fields = NF }' "$work/bench.txt")

# A seek's worst case: from its part's checkpoint to the worst moment and its first frame,
# ready then for the next refresh; and the memory the checkpoints take.
seek_counter() {
  awk -v name="$1" '
    $1 == "Benchmark" { column = 0; for (i = 5; i <= NF; i++) if ($i == name) column = i + 2 }
    column && $1 ~ /^BM_SeekWorstCase.*_median$/ { printf "%.1f", $column }' "$work/bench.txt"
}
worst_seek=$(seek_counter worst_ms)
if [ -n "$worst_seek" ]; then
  target "seek: key to new frame, worst moment (ms)" "$worst_seek" "<= 10" "<= 10"
fi
kept=$(seek_counter kept_kB)
if [ -n "$kept" ]; then
  target "seek: the parts' checkpoints kept (kB)" "$kept" "<= 4096" "<= 4096"
fi

echo
echo "== Summary"
printf '%s\n' "${summary[@]}"

# The same into docs/performance.md, with every benchmark's median.
{
  echo "| figure | measured | target | |"
  echo "|---|---:|---|---|"
  printf '%s\n' "${table[@]}"
  echo
  echo "The window and the terminal play the whole demo while the recordings run on other cores."
  echo
  printf '%s\n' "${details[@]}"
  echo
  echo "Every benchmark of \`build/kelmori-bench\`, median of 5 repetitions in random order:"
  echo
  echo "| benchmark | time | counters |"
  echo "|---|---:|---|"
  awk '
    # Each group of the console table has a header naming its counters, from its fifth column;
    # a row holds each counter two fields further on (after the units of its two times).
    $1 == "Benchmark" { split("", counter); for (i = 5; i <= NF; i++) counter[i] = $i; next }
    $1 ~ /_median$/ {
      name = $1; sub("_median$", "", name); sub("/iterations:[0-9]+", "", name)
      extra = ""
      for (i = 5; i in counter; i++) extra = extra (extra == "" ? "" : ", ") counter[i] " " $(i + 2)
      printf "| `%s` | %s %s | %s |\n", name, $2, $3, extra
    }' "$work/bench.txt"
} | "$(dirname "$0")/figures_section.sh" make-bench "make bench" "$load_at_start"
