#!/usr/bin/env bash
# Plays each seeded key script of a table with the native program and with the Windows one
# under wine, and compares the final screenshot, korvane.sav and the recording byte for byte;
# then each program replays the other's recording to the same screenshot.
# A case whose fourth column says "no-replay" has no keys a recording keeps (only waits).
#   headless_match.sh NATIVE_KORVANE KORVANE_EXE TABLE OUT_DIR
set -euo pipefail
native=$(realpath "$1") exe=$(realpath "$2") table=$3 out=$(realpath -m "$4")
export WINEDEBUG=-all
export WINEPREFIX=${WINEPREFIX:-$(dirname "$exe")/wine}
rm -rf "$out"
mkdir -p "$out"

# A long game: every piece moved, turned and dropped, with saves, loads and both looks.
generate() {
  local pieces=$1 i
  echo "Enter"
  for ((i = 0; i < pieces; i++)); do
    case $((i % 9)) in
      0) echo "Left*$((i % 5 + 1)) Up Down*25" ;;
      1) echo "Right*$((i % 7 + 1)) Down*25" ;;
      2) echo "Up Up Left Down*25 s" ;;
      3) echo "h Right*2 Down*25" ;;
      4) echo "F2 Left*3 Down*25 F1" ;;
      5) echo "Right Up Down*25 l" ;;
      *) echo "Down*25" ;;
    esac
  done

}

passed=0 failed=0
fail() { echo "FAIL $1: $2"; failed=$((failed + 1)); }
while IFS='|' read -r name seed keys flags; do
  name=$(echo "$name" | xargs)
  [ -z "$name" ] || [[ $name == \#* ]] && continue
  seed=$(echo "$seed" | xargs)
  keys=$(echo "$keys" | sed 's/^ *//; s/ *$//')
  args=(--headless --seed "$seed" --save-dir . --screenshot shot.png --record keys.rec)
  mkdir -p "$out/$name/native" "$out/$name/windows"
  if [[ $keys == @* ]]; then
    generate "${keys#@}" | tee "$out/$name/native/keys.txt" >"$out/$name/windows/keys.txt"
    args+=(--keys-file keys.txt)
  else
    args+=(--keys "$keys")
  fi
  (cd "$out/$name/native" && "$native" "${args[@]}" >out.txt 2>&1) || { fail "$name" "native exit $?"; continue; }
  (cd "$out/$name/windows" && wine "$exe" "${args[@]}" >out.txt 2>&1) || { fail "$name" "windows exit $?"; continue; }
  ok=1
  for f in shot.png keys.rec korvane.sav; do
    a=$out/$name/native/$f b=$out/$name/windows/$f
    if [ -e "$a" ] || [ -e "$b" ]; then
      cmp -s "$a" "$b" || { fail "$name" "$f differs"; ok=0; }
    fi
  done
  # Each program replays the other's recording to the same last picture.
  if [[ ${flags:-} == *no-replay* ]]; then
    ((ok)) && { echo "ok $name"; passed=$((passed + 1)); }
    continue
  fi
  (cd "$out/$name/native" && "$native" --headless --replay ../windows/keys.rec --screenshot replay.png >>out.txt 2>&1) &&
    cmp -s "$out/$name/native/replay.png" "$out/$name/windows/shot.png" ||
    { fail "$name" "the native replay of the Windows recording differs"; ok=0; }
  (cd "$out/$name/windows" && wine "$exe" --headless --replay ../native/keys.rec --screenshot replay.png >>out.txt 2>&1) &&
    cmp -s "$out/$name/windows/replay.png" "$out/$name/native/shot.png" ||
    { fail "$name" "the Windows replay of the native recording differs"; ok=0; }
  ((ok)) && { echo "ok $name"; passed=$((passed + 1)); }
done <"$table"
echo "headless: $passed passed, $failed failed"
((failed == 0 && passed > 0))
