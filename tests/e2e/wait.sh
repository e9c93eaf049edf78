# shellcheck shell=bash
# Sourced by the end-to-end scripts (through x_session.sh): waits for a state, never for a time.
# Each wait looks again and again until what it waits for holds, for at most $bound seconds
# (KORVANE_E2E_BOUND, 30 by default), and when it does not, fails naming what it waited for.
# Every failure prints the game's log and saves the screen as it was ($failures_dir).
#   poll CMD...                   until CMD succeeds (quietly false after the bound)
#   wait_for WHAT CMD...          the same, failing with WHAT
#   start_game [korvane options]  the game in $game_dir (default $work), logs in $work (with
#                                 game_stderr=closed, standard error closed); waits for its
#                                 window: the one it names, viewable, shown once, focused
#   expect_exit CODE WHAT         waits for the game to end and checks its exit code
#   type_keys KEY...              keys typed as xdotool names them ("Down", "alt+h"), each
#                                 once the game waits for a key again after the one before
#   raw_keys CHORD...             the same with raw X keycodes ("108+39")
#   wait_geometry WHAT "X,Y WxH"  the window at that place and size
#   wait_title TITLE WHAT         both title properties of the window
#   wait_picture WINDOW|root HEADLESS.png WHAT   the window (or the screen) shows the headless
#                                 screenshot, scaled by a whole factor and centred on black
#   more_presents N               the game has shown more than N pictures (presents counts them)
# Needs $korvane, $xwindow and $work; sets $game (the pid) and $win (the window).

bound=${KORVANE_E2E_BOUND:-30}
failures=${failures:-0}
failures_dir=${KORVANE_E2E_FAILURES:-$PWD/e2e-failure}
game_dir=
game_log=
present_log=
script_name=$(basename "$0" .sh)

# A failure: the message, the game's log and where the screen is saved.
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
  if [ -n "$game_log" ] && [ -s "$game_log" ]; then
    echo "--- the game's log ($game_log):"
    tail -n 40 "$game_log"
    echo "---"
  fi
  if [ -n "${DISPLAY:-}" ] && [ -n "${xwindow:-}" ]; then
    mkdir -p "$failures_dir"
    local shot=$failures_dir/$script_name-$failures.png
    if "$xwindow" shot root "$shot" 2>/dev/null; then echo "the screen at the failure: $shot"; fi
  fi
  return 1
}

# Looks again and again until CMD succeeds, for at most $bound seconds (false then). The one
# pause of the end-to-end scripts: 50 ms between two looks.
poll() {
  local deadline=$((SECONDS + bound))
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
}

# poll, and a failure naming WHAT when it gives up.
wait_for() {
  local what=$1
  shift
  poll "$@" || fail "waited $bound s for $what"
}

game_running() { [ -n "$game" ] && kill -0 "$game" 2>/dev/null; }

# The window the game names in its present log, once the log has it.
logged_window() { sed -n 's/^# window \([0-9]*\)$/\1/p' "$present_log" 2>/dev/null | tail -n 1; }

# The window's map state is "IsViewable" and it has been shown once.
window_shown() {
  local id
  game_running || return 2
  id=$(logged_window)
  [ -n "$id" ] || return 1
  xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' || return 1
  grep -q '^[0-9]' "$present_log" || return 1
  win=$id
}

# The window is shown, or the game has ended without one ($win stays empty then).
shown_or_ended() {
  window_shown
  (($? != 1))
}

window_focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$win" ]; }

start_game() {
  local dir=${game_dir:-$work} status
  game_log=$work/game.log
  present_log=$work/present.log
  : >"$present_log"
  # shellcheck disable=SC2097,SC2098
  if [ "${game_stderr:-}" = closed ]; then
    (cd "$dir" && KORVANE_PRESENT_FD=3 exec "$korvane" "$@" 3>>"$present_log" 2>&-) >"$game_log" &
  else
    (cd "$dir" && KORVANE_PRESENT_FD=3 exec "$korvane" "$@" 3>>"$present_log") >"$game_log" 2>&1 &
  fi
  game=$!
  win=
  if ! poll shown_or_ended; then
    fail "waited $bound s for the game's window ($*) to be shown"
    return 1
  fi
  if [ -z "$win" ]; then
    wait "$game"
    status=$?
    game=
    fail "the game ($*) ended with $status before its window was shown"
    return 1
  fi
  xdotool mousemove --window "$win" 50 50 2>/dev/null
  xdotool windowfocus "$win" 2>/dev/null
  wait_for "the keyboard focus on the game's window" window_focused
}

# Pictures the game has shown so far, and whether it has shown more than N.
presents() { grep -c '^[0-9]' "$present_log"; }
more_presents() { (($(presents) > $1)); }

gone() { ! kill -0 "$game" 2>/dev/null; }

expect_exit() {
  local want=$1 what=$2 code
  [ -n "$game" ] || return 0
  if ! wait_for "the game to end ($what)" gone; then
    kill -9 "$game" 2>/dev/null
    wait "$game" 2>/dev/null
    game=
    return 1
  fi
  wait "$game"
  code=$?
  game=
  [ "$code" = "$want" ] || fail "$what: exit code $code, wanted $want"
}

type_keys() {
  "$xwindow" type --log "$present_log" "$@" || fail "typing $*: the game took no key for $bound s"
}

raw_keys() {
  "$xwindow" keys --log "$present_log" "$@" || fail "typing the keycodes $*: the game took no key for $bound s"
}

geometry() { xdotool getwindowgeometry "$1" 2>/dev/null | awk '/Position/ { p = $2 } /Geometry/ { g = $2 } END { print p, g }'; }

at_geometry() { [ "$(geometry "$win")" = "$1" ]; }

wait_geometry() {
  poll at_geometry "$2" || fail "$1: waited $bound s for the window at $2; it is at $(geometry "$win")"
}

titled() {
  local property
  for property in _NET_WM_NAME WM_NAME; do
    [[ "$(xprop -id "$win" "$property" 2>/dev/null)" == *"= \"$1\"" ]] || return 1
  done
}

wait_title() {
  poll titled "$1" ||
    fail "$2: waited $bound s for the title \"$1\"; the X server has $(xprop -id "$win" _NET_WM_NAME WM_NAME | tr '\n' ' ')"
}

wait_picture() {
  local window=$1 headless=$2 what=$3 out n=$((failures + 1))
  out=$work/shot.png
  "$xwindow" wait-shot "$window" "$headless" "$out" "$bound" >"$work/compare.txt" && return 0
  mkdir -p "$failures_dir"
  cp "$headless" "$failures_dir/$script_name-$n-wanted.png" 2>/dev/null
  cp "$out" "$failures_dir/$script_name-$n-shown.png" 2>/dev/null
  fail "$what: $(cat "$work/compare.txt") (wanted and shown: $failures_dir/$script_name-$n-*.png)"
}
