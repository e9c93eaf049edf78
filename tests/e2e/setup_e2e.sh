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
korvane=$(realpath "$1")
xwindow=$(realpath "$2")
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (apt-get install xvfb xdotool)"; exit 1; }
done

# shellcheck source=x_session.sh
. "$(dirname "$0")/x_session.sh"
x_session 1280x1024x24

export HOME=$work/home
unset XDG_CONFIG_HOME
mkdir -p "$HOME"
settings=$HOME/.config/korvane/korvane.toml

# Every run here at scale 1; start_game (wait.sh) waits for its window. Keys are typed once
# the screen waits for one: the key that starts a binding changes how the next is read.
start() { start_game --scale 1 "$@"; }

echo "== Left rebound to a in the setup screen, saved"
if start --setup; then
  # The second line is "Move the piece left": bind a, then remove the oldest key, the arrow.
  # F10 saves and stays; Esc leaves, and the Esc on the question says no to starting the game.
  type_keys Down Return a BackSpace F10 Escape
  xdotool key Escape
  expect_exit 0 "setup saved"
  grep -qx 'left = \["a"\]  # Move the piece left' "$settings" || { fail "the file does not bind left to a"; cat "$settings"; }
fi

echo "== the game with the new binding: a moves the piece left, the arrow does nothing"
if start --seed 3; then
  type_keys Return a Left a
  "$korvane" --headless --seed 3 --keys "Enter Left Left" --screenshot "$work/headless.png"
  wait_picture "$win" "$work/headless.png" "the window after a, Left, a as the headless game after Left, Left"
  xdotool key Escape
  expect_exit 0 "Esc in the rebound game"
fi

echo "== reset to defaults, saved: the file --write-config writes"
if start --setup; then
  type_keys F5 F10 Escape
  xdotool key Escape
  expect_exit 0 "setup reset and saved"
  "$korvane" --config "$work/defaults.toml" --write-config >/dev/null
  cmp -s "$settings" "$work/defaults.toml" || { fail "the reset file is not the defaults"; diff "$settings" "$work/defaults.toml"; }
fi

echo "== Esc leaves without saving"
cp "$settings" "$work/before.toml"
if start --setup; then
  type_keys Down Down Return d BackSpace Escape
  xdotool key Escape
  expect_exit 0 "setup left with Esc"
  cmp -s "$settings" "$work/before.toml" || fail "Esc changed the file"
fi

echo "== closing the window leaves without saving"
if start --setup; then
  type_keys Down Return z
  "$xwindow" close "$win"
  expect_exit 0 "setup window closed"
  cmp -s "$settings" "$work/before.toml" || fail "closing the window changed the file"
fi

echo "== F10 saves and stays on the list; leaving, Enter starts the game with the new bindings"
if start --setup --describe=full; then
  # Right takes d, then the game: Enter ends the title, d moves the piece right.
  type_keys Down Down Return d F10 Escape
  shown=$(presents)
  xdotool key Return
  # The title's animation is on the screen: the key that ends it comes during it.
  wait_for "the title after the setup screen" more_presents "$shown"
  type_keys Return
  wait_for "the game after the setup screen (\"Game on\")" grep -q "Game on" "$game_log"
  type_keys d
  wait_for "d, bound on the setup screen, to move the piece right (\"Moved to column 11\")" \
    grep -q "Moved to column 11" "$game_log"
  grep -qx 'right = \["Right", "d"\]  # Move the piece right' "$settings" || fail "the file does not bind right to d"
  xdotool key Escape
  expect_exit 0 "the game after the setup screen"
fi

if ((failures > 0)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "setup end-to-end: all passed"
