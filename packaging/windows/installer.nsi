; The Windows installer of the ZR-Q6930 maintenance tool, built by
; scripts/package-windows (makensis -DVERSION=... -DBUILD=... -DOUT=...).
; Per machine by default (Program Files, for every user; asks for admin),
; per user with /CurrentUser (the user's own programs folder, no admin).
; /S installs silently, /D=DIR chooses the folder. Logs and settings are the
; user's: an upgrade keeps them and the uninstaller never touches them.
Target amd64-unicode ; the programs are 64-bit, and so is Wine here
SetCompressor /SOLID lzma

!define PRODUCT "ZR-Q6930 Maintenance Software"
!define PUBLISHER "Ombrix"
!define FOLDER "ZR-Q6930"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\ZR-Q6930"

!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR "${FOLDER}"
!include MultiUser.nsh
!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include x64.nsh

Name "${PRODUCT}"
OutFile "${OUT}"
BrandingText "${PRODUCT} ${VERSION}"
VIProductVersion "${VERSION}"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} setup"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${BUILD}\installer\zrq6930.ico"
!define MUI_UNICON "${BUILD}\installer\zrq6930.ico"
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\zrq6930-maintenance.exe"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; A log kind's extension, its type name and its icon, with the window as the
; program that opens it.
!macro Associate EXT PROGID DESCRIPTION
  WriteRegStr SHCTX "Software\Classes\${PROGID}" "" "${DESCRIPTION}"
  WriteRegStr SHCTX "Software\Classes\${PROGID}\DefaultIcon" "" "$INSTDIR\${EXT}.ico"
  WriteRegStr SHCTX "Software\Classes\${PROGID}\shell\open\command" "" '"$INSTDIR\zrq6930-maintenance.exe" "%1"'
  WriteRegStr SHCTX "Software\Classes\.${EXT}" "" "${PROGID}"
  WriteRegStr SHCTX "Software\Classes\.${EXT}\OpenWithProgids" "${PROGID}" ""
!macroend

; Takes back what Associate wrote: the extension only while it still names
; this program's type, so another program's later claim stays.
!macro Dissociate EXT PROGID
  DeleteRegKey SHCTX "Software\Classes\${PROGID}"
  DeleteRegValue SHCTX "Software\Classes\.${EXT}\OpenWithProgids" "${PROGID}"
  DeleteRegKey /ifempty SHCTX "Software\Classes\.${EXT}\OpenWithProgids"
  ReadRegStr $0 SHCTX "Software\Classes\.${EXT}" ""
  ${If} $0 == "${PROGID}"
    DeleteRegValue SHCTX "Software\Classes\.${EXT}" ""
  ${EndIf}
  DeleteRegKey /ifempty SHCTX "Software\Classes\.${EXT}"
!macroend

Function .onInit
  !insertmacro MULTIUSER_INIT
FunctionEnd

Function un.onInit
  !insertmacro MULTIUSER_UNINIT
FunctionEnd

Section "Programs" SecPrograms
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "${BUILD}\zrq6930-maintenance.exe"
  File "${BUILD}\zrq6930.exe"
  File "${BUILD}\installer\zrq6930.ico"
  File "${BUILD}\installer\nlg.ico"
  File "${BUILD}\installer\wlg.ico"
  File "${BUILD}\installer\slg.ico"
  SetOutPath "$INSTDIR\licences"
  File "${BUILD}\installer\licences\*.txt"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\zrq6930-maintenance.exe" "" "$INSTDIR\zrq6930.ico"

  !insertmacro Associate nlg "ZRQ6930.BackgroundLog" "ZR-Q6930 Background Log"
  !insertmacro Associate wlg "ZRQ6930.WalkTestLog" "ZR-Q6930 Walk Test Log"
  !insertmacro Associate slg "ZRQ6930.SpectrumScanLog" "ZR-Q6930 Spectrum Scan Log"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)' ; the Explorer shows the new icons

  ; The shared log folder, where every user of the PC records: Users may
  ; change what is in it. Per user, the logs stay in that user's reach anyway.
  ${If} $MultiUser.InstallMode == "AllUsers"
    SetShellVarContext all
    CreateDirectory "$APPDATA\Ombrix\ZR-Q6930\log"
    nsExec::ExecToLog 'icacls "$APPDATA\Ombrix\ZR-Q6930\log" /grant *S-1-5-32-545:(OI)(CI)M'
    Pop $0
  ${EndIf}

  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\zrq6930.ico"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section /o "Desktop shortcut" SecDesktop
  CreateShortCut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\zrq6930-maintenance.exe" "" "$INSTDIR\zrq6930.ico"
SectionEnd

Section "Uninstall"
  !insertmacro Dissociate nlg "ZRQ6930.BackgroundLog"
  !insertmacro Dissociate wlg "ZRQ6930.WalkTestLog"
  !insertmacro Dissociate slg "ZRQ6930.SpectrumScanLog"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$DESKTOP\${PRODUCT}.lnk"
  ; Only what the installer put there: logs and settings live elsewhere.
  Delete "$INSTDIR\zrq6930-maintenance.exe"
  Delete "$INSTDIR\zrq6930.exe"
  Delete "$INSTDIR\zrq6930.ico"
  Delete "$INSTDIR\nlg.ico"
  Delete "$INSTDIR\wlg.ico"
  Delete "$INSTDIR\slg.ico"
  Delete "$INSTDIR\licences\*.txt"
  RMDir "$INSTDIR\licences"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
