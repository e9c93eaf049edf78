#!/usr/bin/env bash
# The window on hostile ground, under Xvfb:
#   1. started with standard error closed, a load with no save (whose message goes to standard
#      error) leaves the X connection alone: the window still takes keys, saves and shows it
#      in its title, and ends on SIGTERM with exit 0;
#   2. under the sanitizer build, the saves' title changes leave nothing behind (the leak check
#      looks only at what the title change allocates).
# usage: hostile_window_e2e.sh KORVANE
set -uo pipefail
korvane=$(realpath "$1")
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (apt-get install xvfb xdotool)"; exit 1; }
done

# shellcheck source=x_session.sh
. "$(dirname "$0")/x_session.sh"
x_session 161 220 1280x1024x24

sanitized=
if nm "$korvane" 2>/dev/null | grep -q __asan_init; then
  sanitized=1
  # Leaks are written to a log of their own and judged below, not by the exit code: the
  # system's graphics libraries keep allocations at exit that no code of ours owns.
  export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=1:log_path=$work/leaks"
  export LSAN_OPTIONS="exitcode=0"
fi

mkdir -p "$work/home"
(cd "$work" && HOME="$work/home" XDG_DATA_HOME="$work/home/data" exec "$korvane" --seed 1 2>&-) &
game=$!
win=
for _ in $(seq 150); do
  win=$(xdotool search --onlyvisible --name '^Korvane$' 2>/dev/null | head -n 1)
  [ -n "$win" ] && break
  sleep 0.1
done
if [ -z "$win" ]; then
  fail "no window appeared with standard error closed"
else
  xdotool mousemove --window "$win" 50 50 windowfocus --sync "$win" 2>/dev/null
  sleep 0.5
  xdotool key --delay 200 Return
  sleep 0.5
  # "File not found": the message goes where standard error was, the prompt waits for a key.
  xdotool key --delay 200 l x
  sleep 0.5
  for _ in 1 2 3 4 5; do
    xdotool key --delay 150 s Left
  done
  xdotool key --delay 150 s
  saved=
  for _ in $(seq 50); do
    saved=$(xdotool search --name '^Korvane - saved$' 2>/dev/null | head -n 1)
    [ -n "$saved" ] && break
    sleep 0.1
  done
  [ -n "$saved" ] || fail "with standard error closed, the window stopped answering after a message"
  [ -f "$work/home/data/korvane/korvane.sav" ] || fail "with standard error closed, the save was not written"
fi
kill -TERM "$game" 2>/dev/null
for _ in $(seq 100); do kill -0 "$game" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$game" 2>/dev/null; then
  fail "SIGTERM did not end the window with standard error closed"
else
  wait "$game"
  code=$?
  [ "$code" = 0 ] || fail "SIGTERM: exit code $code, wanted 0"
fi
game=

if [ -n "$sanitized" ]; then
  if grep -l "GameSaved\|SetTitle" "$work"/leaks* >/dev/null 2>&1; then
    fail "the saved title leaks:"
    grep -h -B2 -A12 "GameSaved\|SetTitle" "$work"/leaks* | head -40
  fi
fi

[ "$failures" = 0 ] && echo "hostile window: all checks passed"
exit $((failures > 0))
