#!/usr/bin/env bash
# Checks the Debian package tools/dev package builds: what Debian and software centres check
# (lintian, desktop-file-validate, appstreamcli), then the package unpacked with dpkg -x into a
# temporary folder: exactly the expected files, icons of their sizes, a binary that runs. Then
# a second build of the same tree must give the same bytes, and the debian/ source package
# must build the same package with dpkg-buildpackage, lintian finding nothing to warn of in
# either the source or the binary.
# usage: package_check.sh korvane_<version>_amd64.deb
set -uo pipefail
deb=${1:?usage: package_check.sh korvane_VERSION_amd64.deb}
[ -f "$deb" ] || { echo "FAIL: no package $deb"; exit 1; }
deb=$(realpath "$deb")
top=$(cd "$(dirname "$0")/.." && pwd)
root=$(mktemp -d)
scratch=$(mktemp -d)
trap 'rm -rf "$root" "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
app_id=io.github.korvane.Korvane
icon_sizes=(16 22 24 32 48 64 128 256 512)

# The control fields.
field() { dpkg-deb --field "$deb" "$1"; }
version=$(field Version)
[ "$(field Package)" = korvane ] || fail "the package is not called korvane"
[ "$(field Architecture)" = amd64 ] || fail "the package is not for amd64"
[ "$(field Section)" = games ] || fail "the package is not in the section games"
[ "$(basename "$deb")" = "korvane_${version}_amd64.deb" ] || fail "$(basename "$deb") is not named korvane_${version}_amd64.deb"
# dpkg-shlibdeps fills Depends from the libraries the binary links.
depends=$(field Depends)
names=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//')
for library in libc6 libstdc++6 libsdl2-2.0-0 libpng16-16; do
  grep -qxF "$library" <<<"$names" || fail "Depends lacks $library: $depends"
done

# The three validators; their full output is shown, errors fail the check.
echo "== lintian"
lintian --fail-on error,warning --display-info "$deb" 2>&1 || fail "lintian reports errors or warnings"
dpkg -x "$deb" "$root" || { fail "dpkg -x failed"; exit 1; }
desktop=$root/usr/share/applications/$app_id.desktop
metainfo=$root/usr/share/metainfo/$app_id.metainfo.xml
echo "== desktop-file-validate"
desktop-file-validate "$desktop" || fail "desktop-file-validate reports errors"
echo "== appstreamcli validate"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate reports errors"
echo "== appstreamcli validate-tree"
appstreamcli validate-tree --no-net "$root" || fail "appstreamcli validate-tree reports errors"

# Exactly these files, nothing more.
expected=(
  usr/games/korvane
  usr/share/applications/$app_id.desktop
  usr/share/doc/korvane/changelog.gz
  usr/share/doc/korvane/copyright
  usr/share/man/man6/korvane.6.gz
  usr/share/metainfo/$app_id.metainfo.xml
)
for size in "${icon_sizes[@]}"; do expected+=("usr/share/icons/hicolor/${size}x${size}/apps/korvane.png"); done
want=$(printf '%s\n' "${expected[@]}" | sort)
got=$(cd "$root" && find . ! -type d | sed 's|^\./||' | sort)
if [ "$got" != "$want" ]; then
  fail "the package's files differ from the expected list (- expected, + packaged):"
  diff <(echo "$want") <(echo "$got") | grep '^[<>]' | sed 's/^</  -/; s/^>/  +/'
fi

# The pieces fit together: the desktop entry starts the packaged binary with the packaged icon,
# and the AppStream entry launches that desktop entry in this release.
grep -q '^Exec=korvane$' "$desktop" || fail "the desktop entry does not start korvane"
grep -q '^Icon=korvane$' "$desktop" || fail "the desktop entry does not use the korvane icon"
grep -q '^StartupWMClass=korvane$' "$desktop" || fail "the desktop entry does not match the window's class korvane"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
  fail "the AppStream entry does not launch $app_id.desktop"
grep -m1 '<release ' "$metainfo" | grep -q "<release version=\"$version\" date=\"[0-9-]*\"" ||
  fail "the AppStream entry's newest release is not $version"
grep -q '<content_rating type="oars-1.1"' "$metainfo" || fail "the AppStream entry has no OARS rating"
[ "$(grep -c '<screenshot' "$metainfo")" -ge 2 ] || fail "the AppStream entry lacks the two screenshots"
# Software centres show the first screenshot big: a game in progress, not the dark title.
grep -A2 -m1 '<screenshot ' "$metainfo" | grep -q '<image>.*/game\.png</image>' ||
  fail "the AppStream entry's first screenshot is not the game in progress"
"$root/usr/games/korvane" --version | grep -qx "korvane $version" || fail "the packaged binary does not say 'korvane $version'"
zcat "$root/usr/share/doc/korvane/changelog.gz" | head -1 | grep -q "^korvane ($version) " ||
  fail "the changelog's newest entry is not $version"
for size in "${icon_sizes[@]}"; do
  icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/korvane.png
  [ -f "$icon" ] || continue
  # PNG signature, then the IHDR width and height as big-endian numbers.
  [ "$(od -An -tx1 -N8 "$icon" | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$size px icon is not a PNG"
  width=$(od -An -tu1 -j16 -N4 "$icon" | awk '{print $1*16777216+$2*65536+$3*256+$4}')
  height=$(od -An -tu1 -j20 -N4 "$icon" | awk '{print $1*16777216+$2*65536+$3*256+$4}')
  [ "$width" = "$size" ] && [ "$height" = "$size" ] || fail "the $size px icon is ${width}x${height}"
done
if command -v man >/dev/null; then
  # The whole page is read first: grep -q could close the pipe before man has written it all.
  page_text=$(MANWIDTH=80 man -l "$root/usr/share/man/man6/korvane.6.gz" 2>&1)
  grep -q 'EXIT STATUS' <<<"$page_text" ||
    fail "the packaged man page does not render"
fi

echo "== a second build gives the same bytes"
again=$scratch/again
if KORVANE_PACKAGE_DIR="$again" "$top/tools/dev" package >"$scratch/again.log" 2>&1; then
  first=$(sha256sum <"$deb" | cut -d' ' -f1)
  second=$(sha256sum <"$again/$(basename "$deb")" | cut -d' ' -f1)
  echo "sha256 $first (given), $second (built again)"
  [ "$first" = "$second" ] || fail "two builds of one tree differ"
else
  fail "the second build failed: $(tail -5 "$scratch/again.log")"
fi

echo "== the debian/ source package, from a tree that has been built in"
# A copy of the tree's files, with what a tree that has been played, tested and packaged in
# holds besides: a build folder with a package in it, what dpkg-buildpackage leaves, the
# browser test's npm packages. None of it may reach the source package.
src=$scratch/korvane-$version
mkdir -p "$src"
leftovers=(build/release/korvane_${version}_amd64.deb obj-x86_64-linux-gnu/left-over.o
           tests/web/node_modules/left-over/index.js debian/.debhelper/left-over debian/korvane/usr/games/korvane)
if (cd "$top" && git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf -) | tar -x -C "$src" &&
  for file in "${leftovers[@]}"; do mkdir -p "$(dirname "$src/$file")" && head -c 2000000 /dev/urandom >"$src/$file"; done &&
  (cd "$src" && dpkg-buildpackage -us -uc >"$scratch/dpkg-buildpackage.log" 2>&1); then
  tarball=$scratch/korvane_$version.tar.xz
  size=$(stat -c %s "$tarball")
  echo "source package: $(basename "$tarball"), $size bytes, $(tar -tJf "$tarball" | wc -l) entries"
  ((size < 1048576)) || fail "the source package is $size bytes, not under 1 MB"
  for file in "${leftovers[@]}"; do
    ! tar -tJf "$tarball" | grep -q -- "/$file\$" || fail "the source package holds $file"
  done
  tar -tJf "$tarball" | grep -E '/(build|obj-[^/]*|node_modules|\.debhelper)/' | head -5 | sed 's/^/  holds build output: /' |
    grep . && fail "the source package holds build output"
  changes=$scratch/korvane_${version}_amd64.changes
  lintian --fail-on error,warning --display-info "$changes" 2>&1 ||
    fail "lintian reports errors or warnings on the source or the binary package"
  built=$scratch/korvane_${version}_amd64.deb
  got=$(dpkg-deb -c "$built" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./||' | sort)
  [ "$got" = "$want" ] || {
    fail "dpkg-buildpackage's package holds other files (- expected, + packaged):"
    diff <(echo "$want") <(echo "$got") | grep '^[<>]' | sed 's/^</  -/; s/^>/  +/'
  }
  [ "$(dpkg-deb --field "$built" Version)" = "$version" ] || fail "dpkg-buildpackage's package is not version $version"
else
  fail "dpkg-buildpackage failed: $(tail -15 "$scratch/dpkg-buildpackage.log")"
fi

if [ "$failures" -eq 0 ]; then echo "package: all passed"; exit 0; fi
echo "package: $failures failed"
exit 1
