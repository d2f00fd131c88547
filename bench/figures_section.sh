#!/bin/bash
# SPDX-License-Identifier: MIT
# Puts the figures a benchmark script has measured into docs/performance.md: standard input
# replaces what stands between the file's markers `<!-- BEGIN NAME ...-->` and `<!-- END NAME
# -->`, under a line that says by what, on which processor, when and how busy the machine was.
#
#   bench/figures_section.sh NAME COMMAND LOADAVG < FIGURES
#
# COMMAND is what measured them (as a reader would run it), LOADAVG the first three fields of
# /proc/loadavg as the measuring began. KELMORI_FIGURES names another file to write into; set
# and empty, nothing is written.
set -euo pipefail

name=$1 command=$2 load=$3
file=${KELMORI_FIGURES-$(dirname "$0")/../docs/performance.md}
[ -n "$file" ] || exit 0
if ! grep -q "^<!-- BEGIN $name:" "$file" || ! grep -q "^<!-- END $name -->" "$file"; then
  echo "figures_section: $file has no markers for $name" >&2
  exit 1
fi

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
family=$(sed -n 's/^cpu family[[:space:]]*: //p' /proc/cpuinfo | head -1)
model=$(sed -n 's/^model[[:space:]]*: //p' /proc/cpuinfo | head -1)
cores=$(nproc --all)
allowed=$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status)
read -r load_1 load_5 load_15 <<<"$load"

section=$(mktemp)
trap 'rm -f "$section" "$section.new"' EXIT
{
  echo "Measured by \`$command\` on ${cpu:-an unnamed processor} (family ${family:-?}, model" \
    "${model:-?}), $cores cores (this run on cores $allowed), $(date -u '+%Y-%m-%d %H:%M UTC')." \
    "Load average as it began: $load_1, $load_5, $load_15 (1, 5, 15 minutes)."
  # A load of one or more before the first benchmark is other work sharing the machine.
  if awk -v l="$load_1" 'BEGIN { exit !(l >= 1) }'; then
    echo "Other work was running on the machine: times may be longer, and ratios move more," \
      "than on a quiet one."
  fi
  echo
  cat
} >"$section"

awk -v name="$name" -v section="$section" '
  index($0, "<!-- BEGIN " name ":") == 1 { print; while ((getline line < section) > 0) print line; skip = 1; next }
  $0 == "<!-- END " name " -->" { skip = 0 }
  !skip' "$file" >"$section.new"
cat "$section.new" >"$file"
echo "figures written into $file ($name)" >&2
