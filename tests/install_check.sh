#!/usr/bin/env bash
# Installs the build into a fresh temporary prefix and checks what lands there.
# usage: install_check.sh BUILD_DIR
set -uo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install failed"
[ -x "$prefix/bin/korvane" ] || fail "no bin/korvane"
"$prefix/bin/korvane" --version | grep -q '^korvane ' || fail "the installed binary does not run"
desktop=$prefix/share/applications/io.github.korvane.Korvane.desktop
grep -q '^Categories=Game;LogicGame;$' "$desktop" || fail "desktop entry without Game;LogicGame;"
grep -q '^Exec=korvane$' "$desktop" || fail "desktop entry does not start korvane"
[ -f "$prefix/share/metainfo/io.github.korvane.Korvane.metainfo.xml" ] || fail "no AppStream entry"
for doc in copyright changelog.gz; do
  [ -f "$prefix/share/doc/korvane/$doc" ] || fail "no share/doc/korvane/$doc"
done
for size in 16 22 24 32 48 64 128 256 512; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/korvane.png
  [ -f "$icon" ] || { fail "no ${size} px icon"; continue; }
  # PNG signature, then the IHDR width and height as big-endian numbers.
  [ "$(od -An -tx1 -N8 "$icon" | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$icon is not a PNG"
  width=$(od -An -tu1 -j16 -N4 "$icon" | awk '{print $1*16777216+$2*65536+$3*256+$4}')
  height=$(od -An -tu1 -j20 -N4 "$icon" | awk '{print $1*16777216+$2*65536+$3*256+$4}')
  [ "$width" = "$size" ] && [ "$height" = "$size" ] || fail "$icon is ${width}x${height}"
done
# The icon sizes the program draws: 16 to 512.
for size in 15 513; do
  "$prefix/bin/korvane" --icon "$prefix/refused.png" --icon-size "$size" 2>/dev/null
  [ $? -eq 2 ] && [ ! -e "$prefix/refused.png" ] || fail "--icon-size $size is not refused with exit code 2"
done
page=$prefix/share/man/man6/korvane.6
[ -f "$page" ] || fail "no man page"
if command -v man >/dev/null; then
  text=$(MANWIDTH=80 man -l "$page" 2>&1)
  for word in SYNOPSIS --headless --keys --seed --screenshot --scale --fullscreen korvane.sav "EXIT STATUS"; do
    grep -q -- "$word" <<<"$text" || fail "the man page does not render '$word'"
  done
else
  fail "man is not installed (apt-get install man-db)"
fi
# Every option of --help is in the man page.
for option in $("$prefix/bin/korvane" --help | grep -o -- '--[a-z-]*' | sort -u); do
  grep -q -- "$(sed 's/-/\\\\-/g' <<<"$option")" "$page" || fail "the man page lacks $option"
done

if [ "$failures" -eq 0 ]; then echo "install: all passed"; exit 0; fi
exit 1
