#!/usr/bin/env bash
# The Windows packages as a player gets them: SHA256SUMS true for the zip and the installer
# beside it; both programs in the zip, stripped; the zip's entries sorted, with one time and
# fixed permissions; and two packings of the same build the same bytes.
#   package_check.sh WORK_DIR NAME ZIP SETUP SHA256SUMS -- PACK_SCRIPT OUT NAME VERSION EXE COM README ICO NSI DEBUG LICENCES...
set -uo pipefail
work=$(realpath -m "$1") name=$2 zip=$3 setup=$4 sums=$5
shift 5
[ "$1" = -- ] && shift
pack=("$@")
passed=0 failed=0
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }
ok() { passed=$((passed + 1)); }

if (cd "$(dirname "$sums")" && sha256sum --quiet -c "$(basename "$sums")") &&
  grep -q " $(basename "$zip")\$" "$sums" && grep -q " $(basename "$setup")\$" "$sums"; then
  ok
else
  fail "SHA256SUMS does not match the zip and the installer beside it"
fi

rm -rf "$work"
mkdir -p "$work/unzipped"
unzip -q "$zip" -d "$work/unzipped" || fail "the zip does not unpack"
stripped=1
for program in korvane.exe korvane.com; do
  file=$work/unzipped/$name/$program
  [ -f "$file" ] || { fail "no $program in the zip"; stripped=0; continue; }
  if x86_64-w64-mingw32-objdump -h "$file" | grep -q '\.debug_'; then
    fail "$program in the zip carries debug sections"
    stripped=0
  fi
done
((stripped)) && ok

# The entries in byte order, every one with the same time and a fixed mode.
listing=$(zipinfo -T "$zip" | grep -E '^[-d]')
names=$(awk '{ print $NF }' <<<"$listing")
[ "$names" = "$(LC_ALL=C sort <<<"$names")" ] && ok || fail "the zip's entries are not sorted"
[ "$(awk '{ print $7 }' <<<"$listing" | sort -u | wc -l)" = 1 ] && ok || fail "the zip's entries carry different times"
modes=$(awk '{ print $1, $NF }' <<<"$listing" | awk '{ want = $2 ~ /\.(exe|com)$/ ? "-rwxr-xr-x" : "-rw-r--r--"; if ($1 != want) print }')
[ -z "$modes" ] && ok || fail "entries with other permissions: $modes"

# Two packings: the same bytes. The pack command's OUT and DEBUG arguments point into WORK_DIR.
for run in a b; do
  args=("${pack[@]}")
  args[1]=$work/$run
  args[9]=$work/$run-debug
  mkdir -p "$work/$run"
  "${args[@]}" >"$work/$run.log" 2>&1 || { fail "packing $run failed: $(tail -n 5 "$work/$run.log")"; }
done
for file in "$name.zip" "$name-setup.exe" SHA256SUMS; do
  cmp -s "$work/a/$file" "$work/b/$file" && ok || fail "two packings give different $file"
done

echo "packages: $passed passed, $failed failed"
((failed == 0))
