#!/usr/bin/env bash
# The real binary in a real X window under Xvfb (1920x1080, no window manager, no GPU), with
# keys typed by xdotool as a person types:
#   1. title, a piece moved and landed, the window matching the headless screenshot, Esc -> 0,
#      through each present path (--renderer surface and gpu)
#   2. fullscreen by --fullscreen, Alt+Enter and F11: the X root shows the headless screenshot
#      scaled and centred on black; the way back restores the window's size and place; the
#      keys once more under a window manager (openbox)
#   3. the title after a save as the X server holds it; right Alt as Alt and as AltGr, Ctrl+[,
#      Shift on the keypad, typed as raw keycodes
#   4. window manners: the icon is set, a resize below 640x480 is undone, a --scale larger
#      than the display is refused naming the largest that fits
#   5. the window closed during a flash pause -> 0
#   6. SIGTERM, SIGINT and SIGHUP, while the game waits for a key and during the title -> 0
#   7. no display at all, or no file descriptors to reach it -> one line naming what is
#      missing and suggesting --headless, exit 1
# usage: window_e2e.sh KORVANE XWINDOW
set -uo pipefail
korvane=$1
xwindow=$2
for tool in Xvfb xdotool xprop setxkbmap; do
  command -v "$tool" >/dev/null ||
    { echo "FAIL: $tool is not installed (apt-get install xvfb xdotool x11-utils x11-xkb-utils)"; exit 1; }
done

# shellcheck source=x_session.sh
. "$(dirname "$0")/x_session.sh"
x_session 93 160 1920x1080x24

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

geometry() { xdotool getwindowgeometry "$1" 2>/dev/null | awk '/Position/ { p = $2 } /Geometry/ { g = $2 } END { print p, g }'; }

for renderer in surface gpu; do
  echo "== a piece moved and landed, then Esc (--renderer $renderer)"
  if start_game --renderer "$renderer"; then
    xdotool key --delay 200 Return
    sleep 0.5
    # shellcheck disable=SC2046
    xdotool key --delay 100 $(downs 18) Right $(downs 17)
    sleep 1
    "$xwindow" shot "$win" "$work/window.png" || fail "no window shot"
    "$korvane" --headless --seed 1 --keys "Enter Down*18 Right Down*17" --screenshot "$work/headless.png"
    "$xwindow" compare "$work/headless.png" "$work/window.png" || {
      fail "window ($renderer) differs from the headless screenshot"
      mkdir -p e2e-failure && cp "$work"/*.png e2e-failure/
    }
    xdotool key Escape
    expect_exit 0 "Esc ($renderer)"
  fi
done

# The X root must show the whole picture, scaled by the largest whole multiple and centred.
expect_root_picture() {
  local what=$1
  sleep 1
  "$xwindow" shot root "$work/root.png" || { fail "$what: no root shot"; return; }
  "$xwindow" compare "$work/title-gone.png" "$work/root.png" >"$work/compare.txt" || {
    fail "$what: the screen is not the whole picture centred ($(cat "$work/compare.txt"))"
    mkdir -p e2e-failure && cp "$work/root.png" "e2e-failure/root-${what// /-}.png"
  }
}
"$korvane" --headless --seed 1 --keys "Enter" --screenshot "$work/title-gone.png"

for renderer in surface gpu; do
  echo "== --fullscreen, then back to a window (--renderer $renderer)"
  if start_game --fullscreen --renderer "$renderer"; then
    [ "$(geometry "$win")" = "0,0 1920x1080" ] || fail "--fullscreen: window at $(geometry "$win")"
    xdotool key --delay 200 Return
    expect_root_picture "--fullscreen $renderer"
    xdotool key alt+Return
    sleep 0.7
    [ "$(geometry "$win")" = "320,60 1280x960" ] || fail "leaving --fullscreen: window at $(geometry "$win")"
    xdotool key Escape
    expect_exit 0 "Esc after --fullscreen"
  fi
done

# Alt+Enter and F11 each on and off; the window must come back to its size and place.
fullscreen_keys() {
  local before keys
  before=$(geometry "$win")
  for keys in alt+Return F11; do
    xdotool key "$keys"
    sleep 0.7
    [ "$(geometry "$win")" = "0,0 1920x1080" ] || fail "$keys ($1): fullscreen window at $(geometry "$win")"
    expect_root_picture "$keys on ($1)"
    xdotool key "$keys"
    sleep 0.9
    [ "$(geometry "$win")" = "$before" ] || fail "$keys off ($1): window at $(geometry "$win"), was $before"
    "$xwindow" shot "$win" "$work/back.png" && "$xwindow" compare "$work/title-gone.png" "$work/back.png" >/dev/null ||
      fail "$keys off ($1): the window does not show the whole picture"
  done
}

echo "== Alt+Enter and F11 on and off"
if start_game; then
  [ "$(geometry "$win")" = "320,60 1280x960" ] || fail "the window opens at $(geometry "$win"), not centred at 2x"
  xdotool key --delay 200 Return
  fullscreen_keys "no window manager"

  echo "== window manners"
  [[ "$(xprop -id "$win" _NET_WM_ICON)" == *"Icon (64 x 64)"* ]] || fail "_NET_WM_ICON is not set"
  xdotool windowsize "$win" 300 200
  sleep 0.7
  read -r w h < <(xdotool getwindowgeometry "$win" | awk '/Geometry/ { split($2, s, "x"); print s[1], s[2] }')
  { [ "${w:-0}" -ge 640 ] && [ "${h:-0}" -ge 480 ]; } || fail "resized to 300x200, the window stays at ${w}x${h}"
  xdotool key Escape
  expect_exit 0 "Esc after the window keys"
fi

echo "== the title the X server holds after a save; keys a PC reads differently (raw keycodes)"
# Raw X keycodes (evdev): 39 s, 46 l, 24 q, 34 [, 113 Left, 83 keypad 4, 88 keypad 2,
# 77 NumLock, 50 left Shift, 37 left Ctrl, 108 right Alt.
title_is() {
  local property
  for property in _NET_WM_NAME WM_NAME; do
    [[ "$(xprop -id "$win" "$property")" == *"= \"$1\"" ]] ||
      fail "$2: the X server's $property is $(xprop -id "$win" "$property"), wanted \"$1\""
  done
}
mkdir -p "$work/keys-save"
if start_game --save-dir "$work/keys-save"; then
  xdotool key --delay 200 Return
  sleep 0.5
  "$xwindow" keys 39
  sleep 0.5
  title_is "Korvane - saved" "after s"
  rm -f "$work/keys-save/korvane.sav"
  # Right Alt on the US layout is Alt: Alt+s and Alt+l neither save nor load, Alt+Left does not
  # move. Shift with keypad 4 and NumLock off is the digit 4; with NumLock on, Shift with keypad
  # 2 is Down.
  "$xwindow" keys 108+39 108+46 108+113 50+83 77 50+88 77
  # On the German layout right Alt is AltGr: with q it types "@", and with Left it is Left.
  if setxkbmap -layout de; then
    sleep 0.3
    "$xwindow" keys 108+24 108+113
    setxkbmap -layout us
  else
    fail "setxkbmap cannot set the German layout"
  fi
  sleep 1
  title_is "Korvane" "a key after the save"
  [ ! -e "$work/keys-save/korvane.sav" ] || fail "right Alt+s saved"
  "$xwindow" shot "$win" "$work/keys.png" || fail "no window shot"
  "$korvane" --headless --seed 1 --keys "Enter s Down Left" --screenshot "$work/keys-headless.png"
  "$xwindow" compare "$work/keys-headless.png" "$work/keys.png" || {
    fail "the keys a PC reads differently did not act as on a PC"
    mkdir -p e2e-failure && cp "$work/keys.png" "$work/keys-headless.png" e2e-failure/
  }
  "$xwindow" keys 37+34  # Ctrl+[ is Escape
  expect_exit 0 "Ctrl+["
fi

echo "== Alt+Enter and F11 under a window manager (openbox)"
if command -v openbox >/dev/null; then
  openbox >"$work/openbox.log" 2>&1 &
  wm=$!
  # Its first start can take seconds (font caches).
  wm_check() { [[ "$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null)" == *"window id"* ]]; }
  for _ in $(seq 300); do wm_check && break; sleep 0.1; done
  wm_check || fail "openbox did not start: $(cat "$work/openbox.log")"
  if start_game; then
    xdotool key --delay 200 Return
    fullscreen_keys "openbox"
    xdotool key Escape
    expect_exit 0 "Esc under openbox"
  fi
  kill "$wm" 2>/dev/null
  wait "$wm" 2>/dev/null
  sleep 0.5
else
  fail "openbox is not installed (apt-get install openbox)"
fi

out=$(cd "$work" && "$korvane" --scale 3 2>&1)
code=$?
[ "$code" = 2 ] || fail "--scale 3 on 1920x1080: exit code $code, wanted 2"
case "$out" in *"largest that fits is 2"*) ;; *) fail "--scale 3 on 1920x1080 does not name the largest: $out" ;; esac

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

for signal in TERM INT HUP; do
  echo "== SIG$signal while waiting for a key, and during the title"
  if start_game; then
    xdotool key --delay 200 Return
    sleep 0.5
    kill -"$signal" "$game"
    expect_exit 0 "SIG$signal in play"
  fi
  if start_game; then
    kill -"$signal" "$game"
    expect_exit 0 "SIG$signal in the title"
  fi
done

echo "== no display"
no_display() {
  local what=$1 want=$2 out code
  shift 2
  out=$(env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$@" timeout 20 "$korvane" 2>&1)
  code=$?
  [ "$code" = 1 ] || fail "$what: exit code $code, wanted 1"
  [ "$(printf '%s\n' "$out" | wc -l)" = 1 ] || fail "$what: more than one line: $out"
  case "$out" in *"$want"*--headless*) ;; *) fail "$what: wanted '$want' and a hint of --headless: $out" ;; esac
}
no_display "DISPLAY unset" "DISPLAY is not set" -u DISPLAY
no_display "a display nobody serves" "cannot open display :199" DISPLAY=:199
# With the display there but no file descriptors to reach it, the message says so. The
# descriptors this script was given are closed first, so exactly one is left free. Not under
# the sanitizers: their own checks need descriptors, and without them they report faults
# that are not there.
if grep -q __asan_init "$korvane"; then
  echo "(the case without file descriptors is left out under the sanitizers)"
else
  out=$(timeout 20 bash -c 'for fd in 3 4 5 6 7 8 9; do eval "exec $fd>&-"; done; ulimit -n 4; exec "$0"' "$korvane" 2>&1)
  code=$?
  [ "$code" = 1 ] || fail "no file descriptors: exit code $code, wanted 1"
  case "$out" in *"too few file descriptors are left"*--headless*) ;; *) fail "no file descriptors: $out" ;; esac
fi

if [ "$failures" -eq 0 ]; then echo "window end-to-end: all passed"; exit 0; fi
echo "window end-to-end: $failures failed"
exit 1
