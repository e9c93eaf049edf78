#!/usr/bin/env bash
# The first five minutes in a real X window under Xvfb, keys typed by xdotool:
#   1. the first start shows the "How to play" card (the picture --headless --how-to-play
#      draws); a key goes on to the title, whose next key starts the game
#   2. the second start goes straight to the title
#   3. a settings file with a problem: the notice in the window (the golden picture), the
#      problem in korvane.log; a key goes on, and the file's other bindings hold
# Each step waits for the state it needs (the picture, a line of --describe, a file).
# usage: first_start_e2e.sh KORVANE XWINDOW TEST_DATA HOME_DIR (HOME_DIR lies in the build tree)
set -uo pipefail
korvane=$(realpath "$1")
xwindow=$(realpath "$2")
data=$(realpath "$3")
home=$(realpath -m "$4")
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (apt-get install xvfb xdotool)"; exit 1; }
done

# shellcheck source=x_session.sh
. "$(dirname "$0")/x_session.sh"
x_session 1280x1024x24

rm -rf "$home"
mkdir -p "$home/run"
export HOME=$home
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME
marker=$HOME/.local/state/korvane/how-to-play-shown
log=$HOME/.local/state/korvane/korvane.log
run=$HOME/run

# Starts korvane in the run folder, standard error not a terminal (as from a menu), and waits
# for its window (start_game, wait.sh).
game_dir=$run
start() { start_game --scale 1 --describe=full "$@"; }

# The window shows the picture of a 640x480 PNG (or, with "not", no longer does).
showing_now() {
  "$xwindow" shot "$win" "$work/window.png" 2>/dev/null || return 1
  if "$xwindow" compare "$1" "$work/window.png" >/dev/null 2>&1; then [ -z "${2:-}" ]; else [ -n "${2:-}" ]; fi
}
showing() { poll showing_now "$@"; }

# A line of the game's output holds the text, within the bound.
said_now() { grep -qF -- "$1" "$game_log"; }
said() { poll said_now "$1"; }
remembered() { [ -e "$marker" ]; }

keep_failure() { mkdir -p e2e-failure && cp "$work"/*.png e2e-failure/ 2>/dev/null; }

# The card as the window must show it: the same home, so the same save path on it.
(cd "$run" && "$korvane" --headless --how-to-play --keys "" --screenshot "$work/card.png") ||
  fail "--headless --how-to-play gave no screenshot"
[ -e "$marker" ] && fail "a headless game remembered the card"

echo "== the first start: the card, then a key goes on to the title"
if start; then
  showing "$work/card.png" || { fail "the first start shows no card"; keep_failure; }
  [ -e "$marker" ] && fail "the card is remembered before a key went on"
  xdotool key x
  showing "$work/card.png" not || fail "a key did not take the card away"
  wait_for "the card to be remembered in $marker" remembered
  # The key went no further: the title is still there, and the next key starts the game.
  grep -q "Game on" "$game_log" && fail "the key on the card ended the title too"
  xdotool key Return
  said "Game on." || fail "the title did not start the game"
  xdotool key Escape
  said "Game ended." || fail "Esc did not end the game"
  expect_exit 0 "the first start"
fi

echo "== the second start: straight to the title"
if start; then
  xdotool key Return
  said "Game on." || { fail "the second start did not go straight to the title"; keep_failure; }
  xdotool key Escape
  expect_exit 0 "the second start"
fi

echo "== korvane --how-to-play: the card again"
if start --how-to-play; then
  showing "$work/card.png" || { fail "--how-to-play shows no card"; keep_failure; }
  xdotool key Escape
  showing "$work/card.png" not || fail "Esc did not take the card away"
  xdotool key Return
  said "Game on." || fail "no game after the card and the title"
  xdotool key Escape
  expect_exit 0 "--how-to-play"
fi

echo "== a settings file with problems: the notice, the log, and the other bindings hold"
printf '[keys]\nleft = ["Lfet", "a"]\n[options]\nscale = 0\n' >"$run/korvane.toml"
if start --config korvane.toml; then
  showing "$data/settings-notice.png" || { fail "no settings notice in the window"; keep_failure; }
  grep -qF "korvane.toml:2:9: unknown key 'Lfet' for left, ignored (did you mean Left?)" "$log" 2>/dev/null ||
    fail "the problem is not in korvane.log: $(cat "$log" 2>/dev/null)"
  xdotool key x
  showing "$data/settings-notice.png" not || fail "a key did not take the notice away"
  xdotool key Return
  said "Game on." || fail "no game after the notice and the title"
  xdotool key a
  said "Moved to column 9" || fail "a, kept from the broken line, does not move the piece left"
  xdotool key Escape
  expect_exit 0 "the notice"
fi

if ((failures > 0)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "first start end-to-end: all passed"
