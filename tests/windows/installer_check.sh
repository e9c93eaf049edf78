#!/usr/bin/env bash
# The installer under wine, silently: the exe and the Start-menu entry in place, then the
# uninstaller removes them and leaves the saved game.
#   installer_check.sh SETUP.EXE
set -euo pipefail
setup=$(realpath "$1")
export WINEDEBUG=-all
export WINEPREFIX=${WINEPREFIX:-$(dirname "$setup")/wine}
# wine's view of the user's folders, as Unix paths.
unix() { winepath -u "$(wine cmd /c echo "$1" 2>/dev/null | tr -d '\r')" 2>/dev/null; }
local_app=$(unix '%LOCALAPPDATA%')
app_data=$(unix '%APPDATA%')
programs="$app_data/Microsoft/Windows/Start Menu/Programs"
install=$local_app/Programs/Korvane
fail() { echo "FAIL: $*"; echo "installer: 0 passed, 1 failed"; exit 1; }

rm -rf "$install" "$programs/Korvane.lnk"
wine "$setup" /S
wineserver -w
[ -f "$install/korvane.exe" ] || fail "no korvane.exe in $install"
[ -f "$install/uninstall.exe" ] || fail "no uninstaller"
[ -f "$install/README.txt" ] && [ -f "$install/LICENSE.txt" ] || fail "no README or licence"
[ -f "$programs/Korvane.lnk" ] || fail "no Start-menu entry in $programs"
version=$(wine "$install/korvane.exe" --version | tr -d '\r')
[[ $version == "korvane "* ]] || fail "the installed exe says '$version'"

# A saved game, then the uninstaller: the program goes, the save stays.
mkdir -p "$app_data/Korvane"
printf 'saved' >"$app_data/Korvane/korvane.sav"
wine "$install/uninstall.exe" /S "_?=$(winepath -w "$install")"
wineserver -w
rm -f "$install/uninstall.exe"  # run in place (_?=), it cannot delete itself
[ ! -e "$install/korvane.exe" ] || fail "korvane.exe is still there"
[ ! -e "$programs/Korvane.lnk" ] || fail "the Start-menu entry is still there"
[ "$(cat "$app_data/Korvane/korvane.sav")" = saved ] || fail "the uninstaller touched korvane.sav"
rm -rf "$app_data/Korvane/korvane.sav"
echo "installer: 1 passed, 0 failed"
