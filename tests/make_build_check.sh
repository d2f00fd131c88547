#!/bin/bash
# SPDX-License-Identifier: MIT
# `make build` on a machine that lacks a package the build needs: it names the package and
# `make deps`, fails, and runs neither apt-get nor sudo (stand-ins on PATH record any call).
#
#   tests/make_build_check.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
stubs=$(mktemp -d)
trap 'rm -rf "$stubs"' EXIT
# dpkg-query: every package installed but SDL's.
cat > "$stubs/dpkg-query" <<'STUB'
#!/bin/sh
for last; do :; done
[ "$last" = libsdl2-dev ] && exit 1
printf 'install ok installed'
STUB
for tool in apt-get sudo cmake; do
  printf '#!/bin/sh\necho "%s $*" >> "%s/called"\n' "$tool" "$stubs" > "$stubs/$tool"
done
chmod +x "$stubs"/*
if PATH="$stubs:$PATH" make --no-print-directory -C "$source_dir" build > "$stubs/out" 2>&1; then
  echo "make build succeeded without libsdl2-dev:" >&2; cat "$stubs/out" >&2; exit 1
fi
grep -q 'libsdl2-dev' "$stubs/out" && grep -q 'make deps' "$stubs/out" ||
  { echo "make build did not name the package and make deps:" >&2; cat "$stubs/out" >&2; exit 1; }
if [ -e "$stubs/called" ]; then
  echo "make build ran what it should not:" >&2; cat "$stubs/called" >&2; exit 1
fi
echo "make build names libsdl2-dev and make deps, and runs nothing else"
