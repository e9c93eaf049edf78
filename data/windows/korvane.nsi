; The Windows installer: per user, no administrator rights, Start-menu entries with the game's
; icon, and an uninstaller that leaves saved games and settings alone and says so.
; makensis -DVERSION=x.y.z -DSTAGE=folder -DOUTFILE=setup.exe korvane.nsi
; A 64-bit installer for the 64-bit program; it runs under a 64-bit-only wine as well.
Target amd64-unicode
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "FileFunc.nsh"

Name "Korvane"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Korvane"
InstallDirRegKey HKCU "Software\Korvane" "InstallDir"
!define MUI_ICON "${STAGE}\korvane.ico"
!define MUI_UNICON "${STAGE}\korvane.ico"
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Korvane"
VIAddVersionKey "FileDescription" "Korvane installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "2026 Korvane team, Expat licence"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; The uninstaller's last page: what it removed, and what it left where.
!define MUI_FINISHPAGE_TITLE "Korvane is uninstalled"
!define MUI_FINISHPAGE_TEXT "The program and its Start-menu entries are removed.$\r$\n$\r$\nYour saved game and settings stay in $APPDATA\Korvane (korvane.sav, korvane.toml), and the log in $LOCALAPPDATA\Korvane. Installing Korvane again finds them; delete those folders to remove them too."
!insertmacro MUI_UNPAGE_FINISH
!insertmacro MUI_LANGUAGE "English"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Korvane"
!define SPOKEN_LINK "$SMPROGRAMS\Korvane (spoken).lnk"

Section "Korvane"
  SetOutPath "$INSTDIR"
  File "${STAGE}\korvane.exe"
  File "${STAGE}\korvane.com"
  File "${STAGE}\README.txt"
  File "${STAGE}\LICENSE.txt"
  SetOutPath "$INSTDIR\licenses"
  File "${STAGE}\licenses\*.txt"
  SetOutPath "$INSTDIR"
  ; The game in its window, and the same game in a console that a screen reader reads, each
  ; line of what changed printed there (--describe).
  CreateShortCut "$SMPROGRAMS\Korvane.lnk" "$INSTDIR\korvane.exe" "" "$INSTDIR\korvane.exe" 0
  CreateShortCut "${SPOKEN_LINK}" "$INSTDIR\korvane.com" "--describe" "$INSTDIR\korvane.exe" 0 \
                 SW_SHOWNORMAL "" "Korvane with a line of text after each key, for a screen reader"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKCU "Software\Korvane" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Korvane"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Korvane team"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\korvane.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; The size Settings > Apps shows, in KiB: what landed in the install folder.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

; Only what the installer put there goes: saved games and settings in %APPDATA%\Korvane and the
; log in %LOCALAPPDATA%\Korvane stay.
Section "Uninstall"
  Delete "$SMPROGRAMS\Korvane.lnk"
  Delete "${SPOKEN_LINK}"
  Delete "$INSTDIR\korvane.exe"
  Delete "$INSTDIR\korvane.com"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\licenses\*.txt"
  RMDir "$INSTDIR\licenses"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "Software\Korvane"
  DetailPrint "Kept: the saved game and settings in $APPDATA\Korvane, the log in $LOCALAPPDATA\Korvane"
SectionEnd
