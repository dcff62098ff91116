; The Windows installer: per user, into %LOCALAPPDATA%\Lotvane, no
; administrator rights. The program keeps its data (core.dll, doc\, logs\) in
; its working directory, which the shortcut sets to the installation folder;
; the uninstaller removes the program and keeps the data unless asked.
;   makensis -DEXE=<Lotvane.exe> -DOUT=<setup.exe> -DVERSION=<x.y> lotvane.nsi
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!ifndef VERSION
  !define VERSION "1.0"
!endif

Name "Lotvane"
Icon "${__FILEDIR__}/../resources/lotvane.ico"
UninstallIcon "${__FILEDIR__}/../resources/lotvane.ico"
Caption "Lotvane ${VERSION}"
OutFile "${OUT}"
InstallDir "$LOCALAPPDATA\Lotvane"
InstallDirRegKey HKCU "Software\Lotvane" "InstallDir"
ShowInstDetails nevershow
ShowUninstDetails nevershow

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Lotvane"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage components
UninstPage instfiles

Section "Lotvane"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "/oname=Lotvane.exe" "${EXE}"
  ; The draw's re-check without the program: a page for any current browser
  ; and the same in Python.
  File "${__FILEDIR__}/../tools/verify.html"
  File "${__FILEDIR__}/../tools/verify_draw.py"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  ; The shortcut starts the program in its own folder, where its data lives.
  CreateShortCut "$SMPROGRAMS\Lotvane.lnk" "$INSTDIR\Lotvane.exe" "" "$INSTDIR\Lotvane.exe" 0
  WriteRegStr HKCU "Software\Lotvane" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Lotvane"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Lotvane.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "-un.program"
  SetShellVarContext current
  Delete "$SMPROGRAMS\Lotvane.lnk"
  Delete "$INSTDIR\Lotvane.exe"
  Delete "$INSTDIR\verify.html"
  Delete "$INSTDIR\verify_draw.py"
  Delete "$INSTDIR\Uninstall.exe"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "Software\Lotvane"
  DeleteRegValue HKCU "Software\Microsoft\Internet Explorer\Main\FeatureControl\FEATURE_BROWSER_EMULATION" "Lotvane.exe"
  ; The folder goes only when nothing of the user's is left in it.
  RMDir "$INSTDIR"
SectionEnd

; Unchecked unless the user ticks it: the registers, the draws and their
; documents, and the logs.
Section /o "un.Remove the data (core.dll, doc, logs)" un.data
  RMDir /r "$INSTDIR\doc"
  RMDir /r "$INSTDIR\logs"
  Delete "$INSTDIR\core.dll"
  Delete "$INSTDIR\core.dll-journal"
  RMDir "$INSTDIR"
SectionEnd
