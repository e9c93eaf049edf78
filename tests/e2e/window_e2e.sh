#!/usr/bin/env bash
# The real binary in a real X window under Xvfb, with keys typed by xdotool as a person types:
#   1. title, a piece moved and landed, the window matching the headless screenshot, Esc -> 0
#   2. the window closed during a flash pause -> 0
#   3. SIGTERM while the game waits for a key -> 0
#   4. no display at all -> one line suggesting --headless, exit 1
# usage: window_e2e.sh KORVANE XWINDOW
set -uo pipefail
korvane=$1
xwindow=$2
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (apt-get install xvfb xdotool)"; exit 1; }
done

# Under the sanitizer build, the windowed runs skip the leak check: the system's graphics and
# D-Bus libraries that SDL loads keep allocations at exit that no code of ours owns. The
# headless and unit tests check our own code for leaks.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"

work=$(mktemp -d)
xvfb=
game=
cleanup() {
  [ -n "$game" ] && kill -9 "$game" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A display number nobody uses.
for n in $(seq 93 160); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
export DISPLAY=$display
for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

# Starts the game in the scratch directory and waits for its window.
start_game() {
  (cd "$work" && exec "$korvane" --seed 1 "$@") >"$work/game.log" 2>&1 &
  game=$!
  win=
  for _ in $(seq 150); do
    win=$(xdotool search --onlyvisible --name '^Korvane$' 2>/dev/null | head -n 1)
    [ -n "$win" ] && break
    sleep 0.1
  done
  [ -n "$win" ] || { fail "no window appeared"; cat "$work/game.log"; return 1; }
  xdotool mousemove --window "$win" 50 50 windowfocus --sync "$win" 2>/dev/null
  sleep 0.5
}

# Waits for the game to end and checks its exit code.
expect_exit() {
  local want=$1 what=$2 code
  for _ in $(seq 100); do kill -0 "$game" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$game" 2>/dev/null; then fail "$what: still running"; return; fi
  wait "$game"
  code=$?
  game=
  [ "$code" = "$want" ] || fail "$what: exit code $code, wanted $want"
}

downs() { local i; for ((i = 0; i < $1; i++)); do printf 'Down '; done; }

echo "== a piece moved and landed, then Esc"
if start_game; then
  xdotool key --delay 200 Return
  sleep 0.5
  # shellcheck disable=SC2046
  xdotool key --delay 100 $(downs 18) Right $(downs 17)
  sleep 1
  "$xwindow" shot "$win" "$work/window.png" || fail "no window shot"
  "$korvane" --headless --seed 1 --keys "Enter Down*18 Right Down*17" --screenshot "$work/headless.png"
  "$xwindow" compare "$work/headless.png" "$work/window.png" || {
    fail "window differs from the headless screenshot"
    mkdir -p e2e-failure && cp "$work"/*.png e2e-failure/
  }
  xdotool key Escape
  expect_exit 0 "Esc"
fi

echo "== the window closed during a flash pause"
if start_game; then
  xdotool key --delay 200 Return
  sleep 0.5
  # "h" fills the piece with one colour: landing it makes a vertical triple, which flashes.
  # shellcheck disable=SC2046
  xdotool key --delay 100 h $(downs 18)
  "$xwindow" close "$win"
  expect_exit 0 "close during a flash"
fi

echo "== SIGTERM while waiting for a key"
if start_game; then
  xdotool key --delay 200 Return
  sleep 0.5
  kill -TERM "$game"
  expect_exit 0 "SIGTERM"
fi

echo "== no display"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 20 "$korvane" 2>&1)
code=$?
[ "$code" = 1 ] || fail "no display: exit code $code, wanted 1"
[ "$(printf '%s\n' "$out" | wc -l)" = 1 ] || fail "no display: more than one line: $out"
case "$out" in *--headless*) ;; *) fail "no display: no hint of --headless: $out" ;; esac

if [ "$failures" -eq 0 ]; then echo "window end-to-end: all passed"; exit 0; fi
echo "window end-to-end: $failures failed"
exit 1
