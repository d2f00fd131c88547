#!/bin/bash
# SPDX-License-Identifier: MIT
# Checks the Debian package that `make deb` built: every file in place with root's ownership and
# Debian's modes, dependencies worked out from the libraries it links, lintian without an error,
# and the program unpacked from it finding its video module and recording a video and a picture.
#
# Usage: tests/deb_check.sh kelmori_VERSION_amd64.deb
set -euo pipefail

deb=$1
fail() { echo "deb_check: $*" >&2; exit 1; }
[ -f "$deb" ] || fail "no package $deb"
version=$(dpkg-deb -f "$deb" Version)
[ "$(basename "$deb")" = "kelmori_${version}_amd64.deb" ] || fail "$deb is not named for version $version"
[ "$(dpkg-deb -f "$deb" Architecture)" = amd64 ] || fail "not amd64"

contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/kelmori ./usr/lib/x86_64-linux-gnu/kelmori/kelmori-video.so \
            ./usr/share/man/man1/kelmori.1.gz ./usr/share/applications/kelmori.desktop \
            ./usr/share/icons/hicolor/48x48/apps/kelmori.png \
            ./usr/share/icons/hicolor/256x256/apps/kelmori.png \
            ./usr/share/doc/kelmori/copyright ./usr/share/doc/kelmori/changelog.gz \
            ./usr/share/kelmori/index.html ./usr/share/kelmori/kelmori.js \
            ./usr/share/kelmori/kelmori.wasm; do
  grep -q " $path\$" <<<"$contents" || fail "$path is not in the package"
done
# Owned by root, files 644 but the program 755, folders 755; nothing outside /usr.
while read -r mode owner _ _ _ path; do
  [ "$owner" = root/root ] || fail "$path is owned by $owner"
  case "$path" in
    ./usr/ | ./usr/*) ;;
    *) fail "$path lies outside /usr" ;;
  esac
  case "$mode" in
    d*) [ "$mode" = drwxr-xr-x ] || fail "$path has mode $mode" ;;
    *) want=-rw-r--r--; [ "$path" = ./usr/bin/kelmori ] && want=-rwxr-xr-x
       [ "$mode" = "$want" ] || fail "$path has mode $mode, not $want" ;;
  esac
done <<<"$contents"

# The dependencies come from dpkg-shlibdeps: the libraries of the program (SDL2, libpng, chafa)
# and of its module (FFmpeg's), each with the version the build linked against.
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libsdl2-2.0-0 libpng16-16 libchafa0 libavcodec59 libavformat59 \
               libavutil57; do
  grep -Fq "$library (>= " <<<"$depends" || fail "Depends lacks $library: $depends"
done
grep -q libswscale <<<"$depends" && fail "Depends names libswscale, which nothing links: $depends"

# lintian: no error and no warning.
report=$(lintian --suppress-tags-from-file "$(dirname "$0")/../packaging/lintian-suppressed" \
                 "$deb" 2>/dev/null || true)
grep -E '^[EW]: ' <<<"$report" && fail "lintian reports the above"

# Unpacked, the program is the version, finds its module beside it in lib/, and records.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root"
bin=$work/root/usr/bin/kelmori
[ "$("$bin" --version)" = "kelmori $version" ] || fail "the program is not version $version"
gzip -dc "$work/root/usr/share/man/man1/kelmori.1.gz" | grep -q "\"kelmori $version\"" ||
  fail "the manual page does not carry version $version"
grep -qx 'Icon=kelmori' "$work/root/usr/share/applications/kelmori.desktop" ||
  fail "the desktop entry names no icon"
"$bin" --record "$work/short.mp4" --from 55 --to 56 --quiet || fail "cannot record an MP4"
"$bin" --record "$work/star.png" --at 30 --quiet || fail "cannot record a picture"
[ "$(head -c 8 "$work/short.mp4" | tail -c 4)" = ftyp ] || fail "short.mp4 is no MP4"
echo "deb_check: $deb holds $(grep -c '^-' <<<"$contents") files; Depends: $depends"
