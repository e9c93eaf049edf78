# shellcheck shell=bash
# Sourced by the end-to-end scripts: a scratch folder, a failure count, the waits of wait.sh,
# and an Xvfb of their own with no window manager, all cleaned up at exit.
#   x_session SIZE   start Xvfb on a free display (or on KORVANE_XVFB_DISPLAY) with a screen
#                    of SIZE (1920x1080x24)

# Under the sanitizer build, the windowed runs skip the leak check: the system's graphics and
# D-Bus libraries that SDL loads keep allocations at exit that no code of ours owns. The
# headless and unit tests check our own code for leaks.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"

work=$(mktemp -d)
xvfb=
game=
wm=
cleanup() {
  [ -n "$game" ] && kill -9 "$game" 2>/dev/null
  [ -n "$wm" ] && kill "$wm" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
# shellcheck source=wait.sh
. "$(dirname "${BASH_SOURCE[0]}")/wait.sh"

xvfb_answers() { xdotool getdisplaygeometry >/dev/null 2>&1; }
display_written() { [ -s "$work/display" ]; }

x_session() {
  local size=${!#} n
  if [ -n "${KORVANE_XVFB_DISPLAY:-}" ]; then
    Xvfb "$KORVANE_XVFB_DISPLAY" -screen 0 "$size" -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    export DISPLAY=$KORVANE_XVFB_DISPLAY
  else
    # Xvfb picks the first free display itself and writes its number to the file, so two
    # sessions started at the same moment (other tests, other checkouts) never share one.
    : >"$work/display"
    Xvfb -displayfd 3 -screen 0 "$size" -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    wait_for "Xvfb to name its display ($(cat "$work/xvfb.log"))" display_written || return 1
    n=$(head -n 1 "$work/display")
    export DISPLAY=":$n"
  fi
  display=$DISPLAY
  # -noreset keeps the server up between clients, so a game started just as the previous
  # client left never meets a server in the middle of its reset.
  wait_for "Xvfb on $DISPLAY to answer" xvfb_answers
}
