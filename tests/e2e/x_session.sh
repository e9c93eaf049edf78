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
  local n candidates
  if [ -n "${KORVANE_XVFB_DISPLAY:-}" ]; then candidates=("${KORVANE_XVFB_DISPLAY#:}"); else candidates=($(seq "$1" "$2")); fi
  # Another test (or another checkout's test) may take the same free number at the same
  # moment: Xvfb then exits on the lock it cannot take, and the next number is tried.
  # -noreset keeps the server up between clients, so a game started just as the previous
  # client left never meets a server in the middle of its reset.
  for n in "${candidates[@]}"; do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && [ ${#candidates[@]} -gt 1 ] && continue
    Xvfb ":$n" -screen 0 "$3" -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    export DISPLAY=":$n"
    display=$DISPLAY
    for _ in $(seq 100); do
      kill -0 "$xvfb" 2>/dev/null || break
      xdotool getdisplaygeometry >/dev/null 2>&1 && break
      sleep 0.1
    done
    kill -0 "$xvfb" 2>/dev/null && return 0
    wait "$xvfb" 2>/dev/null
  done
  echo "no Xvfb could be started in ${candidates[*]}" >&2
  return 1
}
