; Installer of zelvanor for Windows x64. Made by scripts/build-windows.sh:
;   makensis -DVERSION=<version> -DSTAGE=<folder of the packed files> -DOUTFILE=<setup.exe>
Unicode true
Target amd64-unicode
!include "x64.nsh"

Name "zelvanor ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\zelvanor"
RequestExecutionLevel admin
SetCompressor /SOLID lzma

VIProductVersion "${VERSION}"
VIAddVersionKey "ProductName" "zelvanor"
VIAddVersionKey "FileDescription" "zelvanor installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "CompanyName" "tavrine"
VIAddVersionKey "LegalCopyright" "tavrine"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\zelvanor"

Section "zelvanor"
  SetRegView 64
  SetOutPath "$INSTDIR"
  File "${STAGE}\zelvanor.exe"
  File "${STAGE}\csi-standin.exe"
  File "${STAGE}\mixer-sim.exe"
  File "${STAGE}\README.txt"
  File "${STAGE}\DEV_001.INI"
  File "${STAGE}\LICENSE.txt"
  File "${STAGE}\THIRD-PARTY-NOTICES.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "zelvanor"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "tavrine"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\zelvanor.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The settings, slot data and logs belong to the installation, not to the
; program: the uninstaller leaves them where they are.
Section "Uninstall"
  SetRegView 64
  Delete "$INSTDIR\zelvanor.exe"
  Delete "$INSTDIR\csi-standin.exe"
  Delete "$INSTDIR\mixer-sim.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\DEV_001.INI"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\THIRD-PARTY-NOTICES.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
