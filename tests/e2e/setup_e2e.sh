#!/usr/bin/env bash
# The setup screen in a real X window under Xvfb, keys typed by xdotool as a person types:
#   1. Left rebound to a (bind a, remove the arrow), saved; the game then moves the piece left
#      on a, and the arrow does nothing, as the headless game with Left shows
#   2. the defaults put back and saved: the file is the one --write-config writes
#   3. Esc leaves without saving (and "no" to starting the game); closing the window too
#   4. F10 saves and stays on the list; leaving then starts the game on Enter, with the new
#      bindings
# usage: setup_e2e.sh KORVANE XWINDOW
set -uo pipefail
korvane=$1
xwindow=$2
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (apt-get install xvfb xdotool)"; exit 1; }
done

# shellcheck source=x_session.sh
. "$(dirname "$0")/x_session.sh"
x_session 161 220 1280x1024x24

export HOME=$work/home
unset XDG_CONFIG_HOME
mkdir -p "$HOME"
settings=$HOME/.config/korvane/korvane.toml

# Starts korvane in the scratch directory and waits for its window.
start() {
  (cd "$work" && exec "$korvane" --scale 1 "$@") >"$work/run.log" 2>&1 &
  game=$!
  win=
  for _ in $(seq 150); do
    win=$(xdotool search --onlyvisible --name '^Korvane' 2>/dev/null | head -n 1)
    [ -n "$win" ] && break
    sleep 0.1
  done
  [ -n "$win" ] || { fail "no window appeared"; cat "$work/run.log"; return 1; }
  xdotool mousemove --window "$win" 50 50 windowfocus --sync "$win" 2>/dev/null
  sleep 0.5
}

expect_exit() {
  local want=$1 what=$2 code
  for _ in $(seq 100); do kill -0 "$game" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$game" 2>/dev/null; then fail "$what: still running"; kill -9 "$game"; game=; return; fi
  wait "$game"
  code=$?
  game=
  [ "$code" = "$want" ] || { fail "$what: exit code $code, wanted $want"; cat "$work/run.log"; }
}

echo "== Left rebound to a in the setup screen, saved"
if start --setup; then
  # The second line is "Move the piece left": bind a, then remove the oldest key, the arrow.
  # F10 saves and stays; Esc leaves, and the second Esc says no to starting the game.
  xdotool key --delay 150 Down Return a BackSpace F10 Escape Escape
  expect_exit 0 "setup saved"
  grep -qx 'left = \["a"\]  # Move the piece left' "$settings" || { fail "the file does not bind left to a"; cat "$settings"; }
fi

echo "== the game with the new binding: a moves the piece left, the arrow does nothing"
if start --seed 3; then
  xdotool key --delay 250 Return a Left a
  sleep 1
  "$xwindow" shot "$win" "$work/window.png" || fail "no window shot"
  "$korvane" --headless --seed 3 --keys "Enter Left Left" --screenshot "$work/headless.png"
  "$xwindow" compare "$work/headless.png" "$work/window.png" || {
    fail "the window after a, Left, a differs from the headless game after Left, Left"
    mkdir -p e2e-failure && cp "$work"/*.png e2e-failure/
  }
  xdotool key Escape
  expect_exit 0 "Esc in the rebound game"
fi

echo "== reset to defaults, saved: the file --write-config writes"
if start --setup; then
  xdotool key --delay 150 F5 F10 Escape Escape
  expect_exit 0 "setup reset and saved"
  "$korvane" --config "$work/defaults.toml" --write-config >/dev/null
  cmp -s "$settings" "$work/defaults.toml" || { fail "the reset file is not the defaults"; diff "$settings" "$work/defaults.toml"; }
fi

echo "== Esc leaves without saving"
cp "$settings" "$work/before.toml"
if start --setup; then
  xdotool key --delay 150 Down Down Return d BackSpace Escape Escape
  expect_exit 0 "setup left with Esc"
  cmp -s "$settings" "$work/before.toml" || fail "Esc changed the file"
fi

echo "== closing the window leaves without saving"
if start --setup; then
  xdotool key --delay 150 Down Return z
  "$xwindow" close "$win"
  expect_exit 0 "setup window closed"
  cmp -s "$settings" "$work/before.toml" || fail "closing the window changed the file"
fi

echo "== F10 saves and stays on the list; leaving, Enter starts the game with the new bindings"
if start --setup --describe=full; then
  # Right takes d, then the game: Enter ends the title, d moves the piece right.
  xdotool key --delay 150 Down Down Return d F10 Escape Return
  for _ in $(seq 100); do grep -q "saved the settings" "$work/run.log" && break; sleep 0.1; done
  xdotool key --delay 200 Return
  for _ in $(seq 100); do grep -q "Game on" "$work/run.log" && break; sleep 0.1; done
  grep -q "Game on" "$work/run.log" || fail "no game after the setup screen"
  xdotool key d
  for _ in $(seq 100); do grep -q "Moved to column 11" "$work/run.log" && break; sleep 0.1; done
  grep -q "Moved to column 11" "$work/run.log" || { fail "d, bound on the setup screen, does not move right"; cat "$work/run.log"; }
  grep -qx 'right = \["Right", "d"\]  # Move the piece right' "$settings" || fail "the file does not bind right to d"
  xdotool key Escape
  expect_exit 0 "the game after the setup screen"
fi

if ((failures > 0)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "setup end-to-end: all passed"
