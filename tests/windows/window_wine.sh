#!/usr/bin/env bash
# The Windows program's window under wine, in an Xvfb of its own with a window manager
# (openbox), started as Explorer starts it (wine start, no console of ours):
#   1. korvane.exe opens one window and nothing else: no console beside it
#   2. a seeded game typed through XTEST (xdotool) shows, after every key, the picture the
#      native headless program shows for the same keys, and its save lands in
#      %APPDATA%\Korvane with the bytes of the native save; Esc ends it with 0
#   3. a bad option shows a message box instead of vanishing, and exits with 2 once it is
#      dismissed
# Every step waits for the state it needs (a window, a picture, a file), each within a bound.
#   window_wine.sh KORVANE_EXE NATIVE_KORVANE OUT_DIR
set -uo pipefail
exe=$(realpath "$1") native=$(realpath "$2") out=$(realpath -m "$3")
for tool in Xvfb openbox xdotool xprop import compare; do
  command -v "$tool" >/dev/null ||
    { echo "FAIL: $tool is not installed (apt-get install xvfb openbox xdotool x11-utils imagemagick)"; exit 1; }
done
export WINEDEBUG=-all
export WINEPREFIX=${WINEPREFIX:-$(dirname "$exe")/wine}
# wine's menu builder would put a Korvane entry into the desktop's menus: off.
export WINEDLLOVERRIDES="winemenubuilder.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
rm -rf "$out"
mkdir -p "$out/native" "$out/run"

xvfb='' wm='' game=''
cleanup() {
  # A game left running (a failed step) goes with the wine server of the prefix; the test runs
  # alone (RUN_SERIAL), so nothing else of the prefix is running.
  if [ -n "$game" ]; then
    wineserver -k 2>/dev/null
    kill "$game" 2>/dev/null
  fi
  [ -n "$wm" ] && kill "$wm" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# until SECONDS COMMAND...: runs COMMAND every tenth of a second until it succeeds.
until_true() {
  local tries=$(($1 * 10))
  shift
  while ((tries-- > 0)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# ---- the X session: Xvfb on a free display, then openbox ----
: >"$out/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$out/display" >"$out/xvfb.log" 2>&1 &
xvfb=$!
until_true 10 test -s "$out/display" || { echo "FAIL: Xvfb did not start: $(cat "$out/xvfb.log")"; exit 1; }
display_number=$(head -n 1 "$out/display")
export DISPLAY=":$display_number"
until_true 10 xdotool getdisplaygeometry >/dev/null 2>&1 || { echo "FAIL: no X display"; exit 1; }
openbox >"$out/openbox.log" 2>&1 &
wm=$!
wm_up() { [[ "$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null)" == *"window id"* ]]; }
until_true 30 wm_up || { echo "FAIL: openbox did not start: $(cat "$out/openbox.log")"; exit 1; }

# A wine server left from an earlier test would serve this display's windows with its own
# desktop process, started without one: its end is awaited, so this test's programs start
# one that knows this display.
wineserver -w
# wine's %APPDATA%, as a Unix path; the game saves into its Korvane folder.
app_data=$(winepath -u "$(wine cmd /c echo '%APPDATA%' 2>/dev/null | tr -d '\r')" 2>/dev/null)
[ -d "$app_data" ] || { echo "FAIL: no %APPDATA% in $WINEPREFIX"; exit 1; }
saves=$app_data/Korvane
rm -f "$saves/korvane.sav"

# Starts korvane.exe as the desktop does, in the scratch folder (which has no korvane.sav, so
# the save goes to %APPDATA%\Korvane); `start /wait` returns the program's exit code.
start_game() {
  (cd "$out/run" && exec wine start /wait /unix "$exe" "$@") >"$out/run/wine.log" 2>&1 &
  game=$!
}
game_ended() { ! kill -0 "$game" 2>/dev/null; }
has_focus() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$win" ]; }
expect_exit() {
  local want=$1 what=$2 code
  if ! until_true 20 game_ended; then
    fail "$what: still running"
    return
  fi
  wait "$game"
  code=$?
  game=
  [ "$code" = "$want" ] || fail "$what: exit code $code, wanted $want"
}
# The visible windows of programs under wine (wine names each window's class after its exe).
wine_windows() { xdotool search --onlyvisible --classname '\.(exe|com)$' 2>/dev/null; }
find_window() { win=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1); [ -n "$win" ]; }

# The window's picture equals a native headless screenshot (ImageMagick counts the pixels
# that differ; the window is opened at --scale 1, so both are 640x480).
picture_is() {
  import -window "$win" "$out/window.png" 2>/dev/null || return 1
  [ "$(compare -metric AE "$1" "$out/window.png" null: 2>&1)" = 0 ]
}

# ---- 1 and 2: one window; a seeded game, key by key, against the native program ----
seed=5
# Moves, a cycle, the piece taken down and landed, the next one moved, then the save.
keys=(Left Left Up)
for _ in $(seq 18); do keys+=(Down); done
keys+=(Right Up)
echo "== korvane.exe: one window, then ${#keys[@]} keys against the native headless pictures, then s"
native_shot() {  # native_shot OUT KEYS...: OUT.png, the native picture once KEYS are taken
  local shot=$1.png
  shift
  (cd "$out/native" && "$native" --headless --seed "$seed" --save-dir . --keys "$*" --screenshot "$shot" >/dev/null 2>&1)
}
start_game --seed "$seed" --scale 1
if until_true 60 find_window '^Korvane$'; then
  # The title animates; the window takes the keyboard once the window manager gives it focus.
  xdotool windowactivate "$win" 2>/dev/null
  until_true 10 has_focus || fail "the window never had the focus"
  count=$(wine_windows | wc -l)
  [ "$count" = 1 ] || fail "$count windows of wine programs, wanted the game's alone: $(for w in $(wine_windows); do xdotool getwindowname "$w"; done | tr '\n' '|')"
  typed=(Enter)
  native_shot "$out/native/step-0" "${typed[*]}"
  xdotool key Return
  until_true 20 picture_is "$out/native/step-0.png" || fail "after Enter the window does not show the board"
  step=0
  for key in "${keys[@]}"; do
    step=$((step + 1))
    typed+=("$key")
    native_shot "$out/native/step-$step" "${typed[*]}"
    xdotool key "$key"
    until_true 10 picture_is "$out/native/step-$step.png" ||
      { fail "after key $step ($key) the window differs from the native picture"; cp "$out/window.png" "$out/differs.png"; break; }
  done
  # The save: the native one is made from the same keys and s.
  (cd "$out/native" && rm -f korvane.sav &&
    "$native" --headless --seed "$seed" --save-dir . --keys "${typed[*]} s" 2>/dev/null)
  xdotool key s
  saved() { [ -f "$saves/korvane.sav" ] && [ "$(xdotool getwindowname "$win" 2>/dev/null)" = "Korvane - saved" ]; }
  until_true 10 saved || fail "no save in $saves after s"
  cmp -s "$out/native/korvane.sav" "$saves/korvane.sav" || fail "the save in %APPDATA%\\Korvane differs from the native save"
  xdotool key Escape
  expect_exit 0 "Esc"
else
  fail "no window appeared: $(cat "$out/run/wine.log")"
fi
[ -z "$game" ] || { kill "$game" 2>/dev/null; game=; }

# ---- 3: a bad option, with no console to print to ----
echo "== korvane.exe --no-such-option: a message box"
start_game --no-such-option
if until_true 60 find_window '^Korvane$'; then
  xdotool windowactivate "$win" 2>/dev/null
  until_true 10 has_focus
  xdotool key Return
  expect_exit 2 "the message box dismissed"
else
  fail "no message box for a bad option"
fi

rm -f "$saves/korvane.sav"
echo "window under wine: $((failures == 0 ? 1 : 0)) passed, $((failures == 0 ? 0 : 1)) failed"
((failures == 0))
