#!/usr/bin/env bash
# A game played in a real X window and recorded, keys typed by xdotool (some during the title
# screen), replayed headless: the replay ends on the same screen and the same korvane.sav.
# The window's last picture before Esc equals the headless replay's. Also: recordings that are cut short, empty or of another version are refused with exit 2.
# usage: record_replay_e2e.sh KORVANE XWINDOW
set -uo pipefail
korvane=$(realpath "$1")
xwindow=$(realpath "$2")
for tool in Xvfb xdotool cmp; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
done
# shellcheck source=x_session.sh
. "$(dirname "$0")/x_session.sh"
x_session 1280x1024x24

mkdir -p "$work/window" "$work/replay"
# The saves of both runs go to their own folders, whatever the rule for the save's place.
save_dir_option() { "$korvane" --help | grep -q -- '--save-dir' && echo "--save-dir $1"; }

echo "== record a game in the window"
# The title has shown this many retraces: its fade-in is under way, so the key that ends it
# comes on a later step than the first.
title_past() { awk -v n="$1" '$1 ~ /^[0-9]+$/ && $2 >= n { found = 1 } END { exit !found }' "$present_log"; }
game_dir=$work/window
# shellcheck disable=SC2046
if start_game --record "$work/game.rec" $(save_dir_option "$work/window"); then
  wait_for "the title's hundredth retrace" title_past 100
  downs=$(printf 'Down %.0s' $(seq 18))
  # Each key once the game waits for one: a save syncs to the disk, and keys typed while the
  # game is busy are flushed before it waits again (as the PC's buffer was).
  # shellcheck disable=SC2086
  type_keys Return Left Left Up $downs Right h $downs Right Right $downs s
  # shellcheck disable=SC2086
  type_keys alt+h ctrl+Left Up $downs s
  # The picture is on the screen once the game waits again (the present comes first).
  "$xwindow" shot "$win" "$work/window.png" || fail "no window shot"
  xdotool key Escape
  expect_exit 0 "the recorded game"
  [ -f "$work/window/korvane.sav" ] || fail "the recorded game saved nothing"
  keys=$(grep -c '^key ' "$work/game.rec")
  [ "$keys" -ge 60 ] || fail "the recording holds $keys keys"
  grep -q '^key [0-9]* Alt+h$' "$work/game.rec" || fail "Alt+h is not in the recording as itself"

  echo "== replay it headless"
  # shellcheck disable=SC2046
  (cd "$work/replay" && "$korvane" --headless --replay "$work/game.rec" --screenshot "$work/replay.png" \
    $(save_dir_option "$work/replay")) || fail "the replay failed"
  cmp -s "$work/window/korvane.sav" "$work/replay/korvane.sav" || fail "the replay saved other bytes"
  # The recorded run ended on Esc: the text screen. Its picture is the headless one of the same keys.
  (cd "$work/replay" && "$korvane" --headless --replay "$work/game.rec" --screenshot "$work/replay2.png" \
    $(save_dir_option "$work/replay")) || fail "the second replay failed"
  cmp -s "$work/replay.png" "$work/replay2.png" || fail "two replays differ"
  # The README's bug-report recipe, run as it is written there: its picture is the last one the
  # player saw before Esc.
  recipe=$(grep -o '^korvane --headless --replay bug.rec [^#]*' "$(dirname "$0")/../../README.md" | sed 's/ *$//')
  [ -n "$recipe" ] || fail "no bug-report recipe in the README"
  mkdir -p "$work/recipe" && cp "$work/game.rec" "$work/recipe/bug.rec"
  (cd "$work/recipe" && eval "\"\$korvane\" ${recipe#korvane }") || fail "the README's recipe failed: $recipe"
  cp "$work/recipe/end.png" "$work/board.png" 2>/dev/null || fail "the README's recipe wrote no end.png"
  "$xwindow" compare "$work/board.png" "$work/window.png" || {
    fail "the replay's screen differs from the window's"
    mkdir -p e2e-failure && cp "$work"/*.png "$work"/*.rec e2e-failure/
  }
fi

echo "== a game that loads a save made before it replays in a fresh folder to the same screen and save"
mkdir -p "$work/older" "$work/fresh" "$work/fresh2"
(cd "$work/older" && "$korvane" --headless --seed 11 --save-dir . --keys "Enter Right Down*18 Left h Down*18 s Esc") ||
  fail "the earlier game failed"
# Ends without Esc, so the final screen is the board.
(cd "$work/older" && "$korvane" --headless --seed 12 --save-dir . --keys "Enter l Down*18 s Down*3" \
  --record "$work/loads.rec" --screenshot "$work/loads.png") || fail "the game that loads failed"
grep -q '^save [0-9a-f]\{818\}$' "$work/loads.rec" || fail "the recording does not carry the 409-byte save"
(cd "$work/fresh" && "$korvane" --headless --replay "$work/loads.rec" --save-dir . --screenshot "$work/fresh.png") ||
  fail "the replay into an empty --save-dir failed"
cmp -s "$work/older/korvane.sav" "$work/fresh/korvane.sav" || fail "the replay saved other bytes"
cmp -s "$work/loads.png" "$work/fresh.png" || fail "the replay's screen differs"
(cd "$work/fresh2" && "$korvane" --headless --replay "$work/loads.rec" --screenshot "$work/fresh2.png") ||
  fail "the replay in its own folder failed"
cmp -s "$work/loads.png" "$work/fresh2.png" || fail "the replay in its own folder ends on another screen"
[ ! -e "$work/fresh2/korvane.sav" ] || fail "the replay without --save-dir wrote into the current folder"
# A folder that already holds a save keeps it byte for byte, though the replay saves: the replay
# plays in a folder of its own from the recording's save, to the recorded screen, and says so.
printf 'mine' >"$work/fresh2/korvane.sav"
out=$(cd "$work/fresh2" && "$korvane" --headless --replay "$work/loads.rec" --save-dir . \
  --screenshot "$work/fresh3.png" 2>&1 >/dev/null)
[ "$(cat "$work/fresh2/korvane.sav")" = mine ] || fail "a replay replaced the save in --save-dir"
cmp -s "$work/loads.png" "$work/fresh3.png" || fail "beside a save of the player's, the replay ends on another screen"
grep -q "the korvane.sav there is left as it is" <<<"$out" || fail "the replay did not say it left the folder's save: $out"

echo "== recordings that are not whole are refused"
printf 'korvane-recording 1\nseed 5\nkey 0 Enter\n' >"$work/cut.rec"
: >"$work/empty.rec"
printf 'korvane-recording 3\nseed 5\nend\n' >"$work/v3.rec"
printf 'hello\n' >"$work/text.rec"
for name in cut empty v3 text; do
  out=$("$korvane" --headless --replay "$work/$name.rec" 2>&1)
  code=$?
  [ "$code" = 2 ] || fail "$name.rec: exit code $code, wanted 2"
  grep -q "line [0-9]" <<<"$out" || fail "$name.rec: the message names no line: $out"
done

if [ "$failures" -eq 0 ]; then echo "record and replay: all passed"; exit 0; fi
exit 1
