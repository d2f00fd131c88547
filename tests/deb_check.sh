#!/bin/bash
# SPDX-License-Identifier: MIT
# Checks the two Debian packages that `make deb` built: every file in place with root's
# ownership and Debian's modes, the licence and the software centres' metadata in them,
# dependencies worked out from the libraries each links (FFmpeg's only in kelmori-video),
# lintian without an error or a warning, and the program unpacked from them finding its video
# module and recording a video and a picture, and saying in one line which package it lacks
# when the module is not there.
#
# Usage: tests/deb_check.sh kelmori_VERSION_ARCH.deb kelmori-video_VERSION_ARCH.deb
set -euo pipefail

deb=$1
video_deb=$2
fail() { echo "deb_check: $*" >&2; exit 1; }
[ -f "$deb" ] || fail "no package $deb"
[ -f "$video_deb" ] || fail "no package $video_deb"
version=$(dpkg-deb -f "$deb" Version)
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
[ "$(basename "$deb")" = "kelmori_${version}_${arch}.deb" ] || fail "$deb is not named for $version on $arch"
[ "$(basename "$video_deb")" = "kelmori-video_${version}_${arch}.deb" ] ||
  fail "$video_deb is not named for $version on $arch"
for package in "$deb" "$video_deb"; do
  [ "$(dpkg-deb -f "$package" Architecture)" = "$arch" ] || fail "$package is not for $arch"
done

appstream_id=example.kelmori.kelmori
contents=$(dpkg-deb -c "$deb")
video_contents=$(dpkg-deb -c "$video_deb")
for path in ./usr/bin/kelmori ./usr/share/man/man1/kelmori.1.gz \
            ./usr/share/applications/kelmori.desktop \
            ./usr/share/metainfo/$appstream_id.metainfo.xml \
            ./usr/share/bash-completion/completions/kelmori \
            ./usr/share/zsh/vendor-completions/_kelmori \
            ./usr/share/icons/hicolor/48x48/apps/kelmori.png \
            ./usr/share/icons/hicolor/256x256/apps/kelmori.png \
            ./usr/share/doc/kelmori/copyright ./usr/share/doc/kelmori/changelog.gz \
            ./usr/share/kelmori/index.html ./usr/share/kelmori/kelmori.js \
            ./usr/share/kelmori/kelmori.wasm; do
  grep -q " $path\$" <<<"$contents" || fail "$path is not in $deb"
done
for path in ./usr/lib/$multiarch/kelmori/kelmori-video.so ./usr/share/doc/kelmori-video/copyright \
            ./usr/share/doc/kelmori-video/changelog.gz; do
  grep -q " $path\$" <<<"$video_contents" || fail "$path is not in $video_deb"
done
grep -q 'kelmori-video\.so$' <<<"$contents" && fail "$deb holds the video module"
# Owned by root, files 644 but the program 755, folders 755; nothing outside /usr.
while read -r mode owner _ _ _ path; do
  [ "$owner" = root/root ] || fail "$path is owned by $owner"
  case "$path" in
    ./ | ./usr/ | ./usr/*) ;;
    *) fail "$path lies outside /usr" ;;
  esac
  case "$mode" in
    d*) [ "$mode" = drwxr-xr-x ] || fail "$path has mode $mode" ;;
    *) want=-rw-r--r--; [ "$path" = ./usr/bin/kelmori ] && want=-rwxr-xr-x
       [ "$mode" = "$want" ] || fail "$path has mode $mode, not $want" ;;
  esac
done <<<"$contents"$'\n'"$video_contents"

# The dependencies come from dpkg-shlibdeps: the libraries of the program (SDL2, libpng, chafa)
# and, in the other package, of its module (FFmpeg's), each with the version the build linked
# against. The program recommends the module of its own version, which depends on it.
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libsdl2-2.0-0 libpng16-16 libchafa0; do
  grep -Fq "$library (>= " <<<"$depends" || fail "kelmori's Depends lacks $library: $depends"
done
grep -q libav <<<"$depends" && fail "kelmori depends on FFmpeg: $depends"
[ "$(dpkg-deb -f "$deb" Recommends)" = "kelmori-video (= $version)" ] ||
  fail "kelmori does not recommend kelmori-video (= $version)"
video_depends=$(dpkg-deb -f "$video_deb" Depends)
for library in "kelmori (= $version)" "libavcodec59 (>= " "libavformat59 (>= " "libavutil57 (>= "; do
  grep -Fq "$library" <<<"$video_depends" || fail "kelmori-video's Depends lacks $library: $video_depends"
done
grep -q libswscale <<<"$depends $video_depends" && fail "a package depends on libswscale, which nothing links"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root"
# The licence, and the metadata valid as software centres read it; a catalogue composed from
# the package lists the program with its icon.
grep -q '^License: Expat$' "$work/root/usr/share/doc/kelmori/copyright" ||
  fail "the copyright file grants no licence"
metainfo=$work/root/usr/share/metainfo/$appstream_id.metainfo.xml
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metadata names no release $version"
appstreamcli validate --pedantic --no-net "$metainfo" > "$work/validate.log" 2>&1 ||
  { cat "$work/validate.log"; fail "appstreamcli validate fails"; }
grep -E '^ *[EW]: ' "$work/validate.log" && fail "appstreamcli validate warns"
appstreamcli compose --no-color --origin=kelmori --result-root="$work/catalogue" "$work/root" \
  > "$work/compose.log" 2>&1 || { cat "$work/compose.log"; fail "appstreamcli compose fails"; }
catalogue=$(gzip -dc "$work"/catalogue/usr/share/swcatalog/xml/kelmori.xml.gz)
grep -q "<id>$appstream_id</id>" <<<"$catalogue" || fail "the composed catalogue does not list $appstream_id"
grep -q '<icon type="cached"' <<<"$catalogue" || fail "the composed catalogue lists no icon: $catalogue"
# lintian: no tag at all, not even an informational one, but those suppressed with a reason.
report=$(lintian -I --suppress-tags-from-file "$(dirname "$0")/../packaging/lintian-suppressed" \
                 "$deb" "$video_deb" 2>/dev/null || true)
[ -z "$report" ] || fail "lintian says: $report"

# Unpacked without the module, the program plays and records pictures, and a video says in
# one line which package adds it.
bin=$work/root/usr/bin/kelmori
[ "$("$bin" --version)" = "kelmori $version" ] || fail "the program is not version $version"
gzip -dc "$work/root/usr/share/man/man1/kelmori.1.gz" | grep -q "\"kelmori $version\"" ||
  fail "the manual page does not carry version $version"
grep -qx 'Icon=kelmori' "$work/root/usr/share/applications/kelmori.desktop" ||
  fail "the desktop entry names no icon"
"$bin" --record "$work/star.png" --at 30 --quiet || fail "cannot record a picture"
if "$bin" --record "$work/none.mp4" --from 55 --to 56 --quiet 2> "$work/none.log"; then
  fail "a video was recorded without the video module"
fi
[ "$(wc -l < "$work/none.log")" = 1 ] || fail "without the module, not one line: $(cat "$work/none.log")"
grep -q 'kelmori-video' "$work/none.log" || fail "without the module, no word of kelmori-video: $(cat "$work/none.log")"
[ ! -e "$work/none.mp4" ] || fail "without the module, none.mp4 was left behind"
# With the module unpacked beside it, the program finds it in lib/ and records.
dpkg-deb -x "$video_deb" "$work/root"
"$bin" --record "$work/short.mp4" --from 55 --to 56 --quiet || fail "cannot record an MP4"
[ "$(head -c 8 "$work/short.mp4" | tail -c 4)" = ftyp ] || fail "short.mp4 is no MP4"
echo "deb_check: $deb holds $(grep -c '^-' <<<"$contents") files, $video_deb $(grep -c '^-' <<<"$video_contents");" \
     "Depends: $depends; kelmori-video Depends: $video_depends"
