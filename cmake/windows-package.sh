#!/usr/bin/env bash
# Packs the Windows program (run by the korvane_windows_package target): korvane.exe and
# korvane.com stripped, their debug information kept in DEBUG_DIR beside the build, the README
# and the licences, into a zip and an NSIS installer, and a SHA256SUMS of both beside them.
# Two runs over the same build give the same bytes: every time in them is SOURCE_DATE_EPOCH
# (by default the last commit's), the zip's entries are sorted and carry fixed permissions and
# no owner.
#   windows-package.sh OUT_DIR PACKAGE_NAME VERSION EXE COM README ICO NSI DEBUG_DIR NAME=LICENCE...
set -euo pipefail
out=$1 name=$2 version=$3 exe=$4 com=$5 readme=$6 ico=$7 nsi=$8 debug=$9
shift 9
triple=x86_64-w64-mingw32
source_dir=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null || echo 0)
fi
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C

stage_root=$out/stage
stage=$stage_root/$name
zip=$out/$name.zip
setup=$out/$name-setup.exe
rm -rf "$stage_root" "$zip" "$setup" "$out/SHA256SUMS"
mkdir -p "$stage/licenses" "$debug"

# The programs without their debug sections and symbols, which stay in DEBUG_DIR for gdb
# (symbol-file). No debug link goes into the shipped program: its checksum of the debug file
# would carry the build folder's path (the debug information names it) into the package.
for program in "$exe" "$com"; do
  base=$(basename "$program")
  "$triple-objcopy" --only-keep-debug "$program" "$debug/$base.debug"
  "$triple-strip" --strip-all -o "$stage/$base" "$program"
done
cp "$readme" "$stage/README.txt"
cp "$source_dir/debian/copyright" "$stage/LICENSE.txt"
for entry in "$@"; do
  cp "${entry#*=}" "$stage/licenses/${entry%%=*}"
done

# Fixed permissions and times on everything packed.
find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f -exec chmod 0644 {} +
chmod 0755 "$stage/korvane.exe" "$stage/korvane.com"
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

# -X: no extra fields (owner, Unix times), -D: no folder entries; the names sorted.
(cd "$stage_root" && find "$name" -type f | sort | zip -X -D -q -9 "$zip" -@)

# The installer takes the file times from the staged files; its own icon is the exe's.
cp "$ico" "$stage/korvane.ico"
touch -d "@$SOURCE_DATE_EPOCH" "$stage/korvane.ico"
makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$setup" "$nsi"
rm -f "$stage/korvane.ico"

(cd "$out" && sha256sum "$(basename "$zip")" "$(basename "$setup")" >SHA256SUMS)
