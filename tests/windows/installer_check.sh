#!/usr/bin/env bash
# The installer under wine, silently: both programs and the two Start-menu entries in place,
# a size for Settings > Apps, then the uninstaller removes them and leaves the saved game.
#   installer_check.sh SETUP.EXE
set -euo pipefail
setup=$(realpath "$1")
export WINEDEBUG=-all
# wine's menu builder would copy the Start-menu entries into the desktop's menus: off.
export WINEDLLOVERRIDES="winemenubuilder.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
export WINEPREFIX=${WINEPREFIX:-$(dirname "$setup")/wine}
# wine's view of the user's folders, as Unix paths.
unix() { winepath -u "$(wine cmd /c echo "$1" 2>/dev/null | tr -d '\r')" 2>/dev/null; }
local_app=$(unix '%LOCALAPPDATA%')
app_data=$(unix '%APPDATA%')
programs="$app_data/Microsoft/Windows/Start Menu/Programs"
install=$local_app/Programs/Korvane
fail() { echo "FAIL: $*"; echo "installer: 0 passed, 1 failed"; exit 1; }

spoken="$programs/Korvane (spoken).lnk"
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Korvane'
rm -rf "$install" "$programs/Korvane.lnk" "$spoken"
wine "$setup" /S
wineserver -w
[ -f "$install/korvane.exe" ] || fail "no korvane.exe in $install"
[ -f "$install/korvane.com" ] || fail "no korvane.com in $install"
[ -f "$install/uninstall.exe" ] || fail "no uninstaller"
[ -f "$install/README.txt" ] && [ -f "$install/LICENSE.txt" ] || fail "no README or licence"
[ -f "$programs/Korvane.lnk" ] || fail "no Start-menu entry in $programs"
[ -f "$spoken" ] || fail "no Start-menu entry \"Korvane (spoken)\""
# With its menu builder off, wine copies none of the entries into the desktop's menus.
menus=$(find "$HOME/.local/share/applications" "$HOME/.config/menus" "$HOME/.local/share/icons" -iname '*korvane*' 2>/dev/null || true)
[ -z "$menus" ] || fail "wine put Korvane into the desktop's menus: $menus"
tr -d '\0' <"$spoken" | grep -aq -- --describe || fail "\"Korvane (spoken)\" does not run --describe"
version=$(wine "$install/korvane.com" --version | tr -d '\r')
[[ $version == "korvane "* ]] || fail "the installed korvane.com says '$version'"
# The size Settings > Apps shows, in KiB: about the two programs'.
size=$(wine reg query "$uninstall_key" /v EstimatedSize 2>/dev/null | tr -d '\r' | awk '$1 == "EstimatedSize" { print $3 }')
[ -n "$size" ] && (($(printf '%d' "$size") > 1000)) || fail "no EstimatedSize for Settings > Apps (got '$size')"

# A saved game, then the uninstaller: the program goes, the save stays.
mkdir -p "$app_data/Korvane"
printf 'saved' >"$app_data/Korvane/korvane.sav"
wine "$install/uninstall.exe" /S "_?=$(winepath -w "$install")"
wineserver -w
rm -f "$install/uninstall.exe"  # run in place (_?=), it cannot delete itself
[ ! -e "$install/korvane.exe" ] || fail "korvane.exe is still there"
[ ! -e "$install/korvane.com" ] || fail "korvane.com is still there"
[ ! -e "$programs/Korvane.lnk" ] || fail "the Start-menu entry is still there"
[ ! -e "$spoken" ] || fail "the spoken Start-menu entry is still there"
[ "$(cat "$app_data/Korvane/korvane.sav")" = saved ] || fail "the uninstaller touched korvane.sav"
rm -rf "$app_data/Korvane/korvane.sav"
echo "installer: 1 passed, 0 failed"
