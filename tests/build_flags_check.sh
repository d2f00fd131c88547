#!/bin/bash
# SPDX-License-Identifier: MIT
# The default preset's flags: a packager's CXXFLAGS and LDFLAGS are used as they are, in place
# of the build's own hardening; without them the build is hardened. Configures the project
# twice into SCRATCH and reads what each would compile and link with.
#
#   tests/build_flags_check.sh SOURCE_DIR SCRATCH
set -euo pipefail
source_dir=$1
scratch=$2
rm -rf "$scratch"
configure() {
  cmake -S "$source_dir" --preset default -B "$scratch/$1" -DBUILD_TESTING=OFF \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON > "$scratch/$1.log" 2>&1 ||
    { cat "$scratch/$1.log" >&2; exit 1; }
}
# Whether the build configured as $1 compiles (compile) or links the program (link) with $2.
uses() {
  case $2 in
    compile) grep -q -e "$3" "$scratch/$1/compile_commands.json" ;;
    link) grep -q -e "$3" "$scratch/$1/src/host/CMakeFiles/kelmori.dir/link.txt" ;;
  esac
}
failed=0
expect() {
  if uses "$2" "$3" "$4"; then found=yes; else found=no; fi
  if [ "$found" != "$1" ]; then
    echo "FAILED: the $2 build $([ "$1" = yes ] && echo "does not $3 with" || echo "${3}s with") $4" >&2
    failed=1
  fi
}
mkdir -p "$scratch"
(cd "$source_dir" && CXXFLAGS=-DKELMORI_PACKAGERS_FLAGS LDFLAGS=-Wl,--as-needed configure packager)
(cd "$source_dir" && unset CXXFLAGS LDFLAGS && configure plain)
expect yes packager compile -DKELMORI_PACKAGERS_FLAGS
expect no packager compile -fstack-protector-strong
expect yes packager link -Wl,--as-needed
expect no packager link -Wl,-z,relro
expect yes plain compile -fstack-protector-strong
expect yes plain compile -D_FORTIFY_SOURCE=2
expect yes plain link -Wl,-z,now
[ $failed = 0 ] && echo "the packager's flags are used as they are; without them the build is hardened"
rm -rf "$scratch"
exit $failed
