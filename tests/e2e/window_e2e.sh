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
korvane=$(realpath "$1")
xwindow=$(realpath "$2")
for tool in Xvfb xdotool xprop xwininfo setxkbmap; do
  command -v "$tool" >/dev/null ||
    { echo "FAIL: $tool is not installed (apt-get install xvfb xdotool x11-utils x11-xkb-utils)"; exit 1; }
done

# shellcheck source=x_session.sh
. "$(dirname "$0")/x_session.sh"
x_session 1920x1080x24

# Every game here starts from seed 1; start_game (wait.sh) waits for its window.
start() { start_game --seed 1 "$@"; }

downs() { local i; for ((i = 0; i < $1; i++)); do printf 'Down '; done; }

for renderer in surface gpu; do
  echo "== a piece moved and landed, then Esc (--renderer $renderer)"
  if start --renderer "$renderer"; then
    # shellcheck disable=SC2046
    type_keys Return $(downs 18) Right $(downs 17)
    "$korvane" --headless --seed 1 --keys "Enter Down*18 Right Down*17" --screenshot "$work/headless.png"
    wait_picture "$win" "$work/headless.png" "the window ($renderer) as the headless screenshot"
    xdotool key Escape
    expect_exit 0 "Esc ($renderer)"
  fi
done

# The X root must show the whole picture, scaled by the largest whole multiple and centred.
"$korvane" --headless --seed 1 --keys "Enter" --screenshot "$work/title-gone.png"

for renderer in surface gpu; do
  echo "== --fullscreen, then back to a window (--renderer $renderer)"
  if start --fullscreen --renderer "$renderer"; then
    wait_geometry "--fullscreen" "0,0 1920x1080"
    type_keys Return
    wait_picture root "$work/title-gone.png" "--fullscreen $renderer: the whole picture centred on the screen"
    xdotool key alt+Return
    wait_geometry "leaving --fullscreen" "320,60 1280x960"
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
    wait_geometry "$keys ($1): fullscreen" "0,0 1920x1080"
    wait_picture root "$work/title-gone.png" "$keys on ($1): the whole picture centred on the screen"
    xdotool key "$keys"
    wait_geometry "$keys off ($1): back to the window as it was" "$before"
    wait_picture "$win" "$work/title-gone.png" "$keys off ($1): the window shows the whole picture"
  done
}

# Both sides at least 640x480.
big_enough() {
  local w h
  read -r w h < <(xdotool getwindowgeometry "$win" | awk '/Geometry/ { split($2, s, "x"); print s[1], s[2] }')
  [ "${w:-0}" -ge 640 ] && [ "${h:-0}" -ge 480 ]
}

echo "== Alt+Enter and F11 on and off"
if start; then
  wait_geometry "the window opens centred at 2x" "320,60 1280x960"
  type_keys Return
  fullscreen_keys "no window manager"

  echo "== window manners"
  [[ "$(xprop -id "$win" _NET_WM_ICON)" == *"Icon (64 x 64)"* ]] || fail "_NET_WM_ICON is not set"
  # The resize is done once xdotool has left (its connection closes in a round trip).
  xdotool windowsize "$win" 300 200
  wait_for "the window resized to 300x200 to come back to 640x480 at least" big_enough
  xdotool key Escape
  expect_exit 0 "Esc after the window keys"
fi

echo "== the title the X server holds after a save; keys a PC reads differently (raw keycodes)"
# Raw X keycodes (evdev): 39 s, 46 l, 24 q, 34 [, 113 Left, 83 keypad 4, 88 keypad 2,
# 77 NumLock, 50 left Shift, 37 left Ctrl, 108 right Alt. NumLock is no key of the game's.
mkdir -p "$work/keys-save"
if start --save-dir "$work/keys-save"; then
  type_keys Return
  raw_keys 39
  wait_title "Korvane - saved" "after s"
  rm -f "$work/keys-save/korvane.sav"
  # Right Alt on the US layout is Alt: Alt+s and Alt+l neither save nor load, Alt+Left does not
  # move. Shift with keypad 4 and NumLock off is the digit 4; with NumLock on, Shift with keypad
  # 2 is Down.
  raw_keys 108+39 108+46 108+113 50+83 '!77' 50+88 '!77'
  # On the German layout right Alt is AltGr: with q it types "@", and with Left it is Left.
  # setxkbmap is done when it leaves; the game hears of the new layout before the next key.
  if setxkbmap -layout de; then
    raw_keys 108+24 108+113
    setxkbmap -layout us
  else
    fail "setxkbmap cannot set the German layout"
  fi
  wait_title "Korvane" "a key after the save"
  [ ! -e "$work/keys-save/korvane.sav" ] || fail "right Alt+s saved"
  "$korvane" --headless --seed 1 --keys "Enter s Down Left" --screenshot "$work/keys-headless.png"
  wait_picture "$win" "$work/keys-headless.png" "the keys a PC reads differently act as on a PC"
  raw_keys '!37+34' # Ctrl+[ is Escape
  expect_exit 0 "Ctrl+["
fi

echo "== Alt+Enter and F11 under a window manager (openbox)"
# openbox's own check window, while it is there.
wm_window() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/.*window id # \(0x[0-9a-f]*\).*/\1/p'; }
wm_check() { local id; id=$(wm_window) && [ -n "$id" ] && xwininfo -id "$id" >/dev/null 2>&1; }
no_wm() { ! wm_check; }
if command -v openbox >/dev/null; then
  openbox >"$work/openbox.log" 2>&1 &
  wm=$!
  # Its first start on a machine can take long (font caches): a longer bound for it and for
  # the first window it manages.
  if bound=$((bound * 3)) wait_for "openbox to announce itself on the root ($(cat "$work/openbox.log"))" wm_check &&
    bound=$((bound * 3)) start; then
    type_keys Return
    fullscreen_keys "openbox"
    xdotool key Escape
    expect_exit 0 "Esc under openbox"
  fi
  kill "$wm" 2>/dev/null
  wait "$wm" 2>/dev/null
  wm=
  wait_for "openbox's windows to be gone" no_wm
else
  fail "openbox is not installed (apt-get install openbox)"
fi

out=$(cd "$work" && "$korvane" --scale 3 2>&1)
code=$?
[ "$code" = 2 ] || fail "--scale 3 on 1920x1080: exit code $code, wanted 2"
case "$out" in *"largest that fits is 2"*) ;; *) fail "--scale 3 on 1920x1080 does not name the largest: $out" ;; esac

echo "== the window closed during a flash pause"
if start; then
  # "h" fills the piece with one colour: landing it makes a vertical triple, which flashes.
  # shellcheck disable=SC2046
  type_keys Return h $(downs 17)
  shown=$(presents)
  xdotool key Down
  # The flash's first picture comes at the start of its pause.
  wait_for "the flash of the triple on the screen" more_presents "$shown"
  "$xwindow" close "$win"
  expect_exit 0 "close during a flash"
fi

for signal in TERM INT HUP; do
  echo "== SIG$signal while waiting for a key, and during the title"
  if start; then
    type_keys Return
    kill -"$signal" "$game"
    expect_exit 0 "SIG$signal in play"
  fi
  if start; then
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
