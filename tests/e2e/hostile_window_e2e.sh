#!/usr/bin/env bash
# The window on hostile ground, under Xvfb:
#   1. started with standard error closed, a load with no save (whose message goes to standard
#      error) leaves the X connection alone: the window still takes keys, saves and shows it
#      in its title, and ends on SIGTERM with exit 0;
#   2. under the sanitizer build, the saves' title changes leave nothing behind (the leak check
#      looks only at what the title change allocates).
# usage: hostile_window_e2e.sh KORVANE XWINDOW
set -uo pipefail
korvane=$(realpath "$1")
xwindow=$(realpath "$2")
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (apt-get install xvfb xdotool)"; exit 1; }
done

# shellcheck source=x_session.sh
. "$(dirname "$0")/x_session.sh"
x_session 1280x1024x24

sanitized=
if nm "$korvane" 2>/dev/null | grep -q __asan_init; then
  sanitized=1
  # Leaks are written to a log of their own and judged below, not by the exit code: the
  # system's graphics libraries keep allocations at exit that no code of ours owns.
  export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=1:log_path=$work/leaks"
  export LSAN_OPTIONS="exitcode=0"
fi

mkdir -p "$work/home"
export HOME=$work/home XDG_DATA_HOME=$work/home/data
game_stderr=closed
if start_game --seed 1; then
  # "File not found": the message goes where standard error was, the prompt waits for a key.
  type_keys Return l x
  for _ in 1 2 3 4 5; do
    type_keys s Left
  done
  type_keys s
  wait_title "Korvane - saved" "with standard error closed, the window answers after a message"
  [ -f "$work/home/data/korvane/korvane.sav" ] || fail "with standard error closed, the save was not written"
  kill -TERM "$game" 2>/dev/null
  expect_exit 0 "SIGTERM with standard error closed"
fi

if [ -n "$sanitized" ]; then
  if grep -l "GameSaved\|SetTitle" "$work"/leaks* >/dev/null 2>&1; then
    fail "the saved title leaks:"
    grep -h -B2 -A12 "GameSaved\|SetTitle" "$work"/leaks* | head -40
  fi
fi

[ "$failures" = 0 ] && echo "hostile window: all checks passed"
exit $((failures > 0))
