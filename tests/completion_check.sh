#!/bin/bash
# SPDX-License-Identifier: MIT
# The shell completions made from the table of options: every option of the table completes
# in bash, each value as the table says (choices, files for --record, nothing for a moment),
# and the zsh completion is valid zsh naming every option.
#
# Usage: tests/completion_check.sh BUILD_DIR
set -euo pipefail
build=$1
fail() { echo "completion_check: $*" >&2; exit 1; }
bash_file=$build/completions/kelmori
zsh_file=$build/completions/_kelmori
[ -f "$bash_file" ] && [ -f "$zsh_file" ] || fail "no completions in $build/completions"

# shellcheck source=/dev/null
source "$bash_file"
complete_line() {  # the words bash offers for the last word of "$@" (may be empty)
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _kelmori
  echo "${COMPREPLY[*]}"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
touch "$work/demo.mp4" "$work/demo.gif"
cases=(
  "--col|--colors"
  "--colors |full 256 16 2"
  "--format s|symbols sixels"
  "--fps |max"
  "--speaker r|raw"
  "--from |"
  "--size |"
  "-q --p|--pixel-perfect"
  "--record $work/demo.m|$work/demo.mp4"
  "--record -|-"
)
for case in "${cases[@]}"; do
  line=${case%%|*}
  want=${case#*|}
  read -r -a words <<<"kelmori $line"
  [[ $line == *" " ]] && words+=("")
  got=$(complete_line "${words[@]}")
  [ "$got" = "$want" ] || fail "'kelmori $line' completes to '$got', not '$want'"
done

# Every option the table has, and no other, completes from "--".
options=$("$build/kelmori-tables" options | awk -F'\t' '!/^#/ {print $1}' | sort -u)
offered=$(complete_line kelmori -- | tr ' ' '\n' | grep '^--' | sort -u)
[ "$options" = "$offered" ] || fail "bash offers $(echo $offered), the table has $(echo $options)"

if command -v zsh >/dev/null; then
  zsh -n "$zsh_file" || fail "$zsh_file is not valid zsh"
fi
for option in $options; do
  grep -Eq -- "$option\}?'\[" "$zsh_file" || fail "$zsh_file does not name $option"
done
echo "completion_check: bash and zsh complete the table's $(wc -w <<<"$options") options"
