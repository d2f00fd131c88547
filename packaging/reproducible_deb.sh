#!/bin/bash
# SPDX-License-Identifier: MIT
# Packs a Debian package again so that the same contents always give the same bytes: every
# file time clamped to SOURCE_DATE_EPOCH (the last commit's time when it is not set), root as
# owner, the members in dpkg-deb's sorted order, xz compression without a time in it.
#
# Usage: packaging/reproducible_deb.sh PACKAGE.deb...   (each is rewritten in place)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$here" log -1 --format=%ct 2>/dev/null || echo 0)
fi
export SOURCE_DATE_EPOCH
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for deb in "$@"; do
  rm -rf "$work/tree"
  dpkg-deb --raw-extract "$deb" "$work/tree"
  # Clamping alone keeps newer times of files made before the epoch: set every time.
  find "$work/tree" -exec touch --no-dereference --date="@$SOURCE_DATE_EPOCH" {} +
  dpkg-deb --root-owner-group -Zxz --build "$work/tree" "$work/out.deb" >/dev/null
  mv "$work/out.deb" "$deb"
done
