# Sourced by the end-to-end scripts: a scratch folder, a failure count, and an Xvfb of their
# own with no window manager, all cleaned up at exit.
#   x_session FIRST LAST SIZE   start Xvfb on the first free display in FIRST..LAST (or on
#                               KORVANE_XVFB_DISPLAY) with a screen of SIZE (1920x1080x24)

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

x_session() {
  local n
  display=${KORVANE_XVFB_DISPLAY:-}
  if [ -z "$display" ]; then
    for n in $(seq "$1" "$2"); do
      if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
    done
  fi
  Xvfb "$display" -screen 0 "$3" -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  export DISPLAY=$display
  for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
}
