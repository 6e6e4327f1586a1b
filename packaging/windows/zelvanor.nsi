; Installer of zelvanor for Windows x64. Made by scripts/build-windows.sh:
;   makensis -DVERSION=<version> -DSTAGE=<folder of the packed files> -DOUTFILE=<setup.exe>
;
; Exit status (as a deployment tool sees it; for the uninstaller only when it
; is started with _?=<folder>, or it hands over to a copy of itself at once):
;   0  done
;   1  cancelled by the user
;   2  refused or failed: a program of the installation folder is running, or
;      a file could not be written or deleted. A refusal changes nothing.
Unicode true
Target amd64-unicode
!include "x64.nsh"
!include "LogicLib.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\zelvanor"

Name "zelvanor ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\zelvanor"
; An upgrade goes where the installation is, wherever it was put.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
; A file that cannot be written stops the installation with Retry/Cancel
; (Cancel in silent mode): skipping it would leave the old program in place
; and still end as a success.
AllowSkipFiles off

VIProductVersion "${VERSION}"
VIAddVersionKey "ProductName" "zelvanor"
VIAddVersionKey "FileDescription" "zelvanor installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "CompanyName" "tavrine"
VIAddVersionKey "LegalCopyright" "tavrine"

LicenseText "zelvanor is distributed under the licence below." "I &Agree"
LicenseData "${STAGE}\LICENSE.txt"

Page license
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

!define STARTMENU "$SMPROGRAMS\zelvanor"
!define EXIT_REFUSED 2

; A program that runs cannot be replaced or deleted: Windows holds its file
; while its image is mapped. Both the installer and the uninstaller find that
; out before they touch anything, so a refusal leaves the installation as it
; was. Opening the file for writing with no sharing is what Windows refuses
; then (a sharing violation, error 32), and Wine refuses it the same way.
; A read-only file refuses writing to anyone (error 5), running or not, while
; File and Delete clear the attribute themselves: the test is made with it
; cleared, and the file gets it back.
; Called with the file name on the stack; returns only when the file is not
; in the folder or can be written, else stops with EXIT_REFUSED.
!macro DEFINE_REQUIRE_CLOSED UN VERB CANCELLED
Function ${UN}RequireClosed
  Exch $R0
  Push $R1
  Push $R2
  Push $R3
  Push $R4
  retry:
    IfFileExists "$INSTDIR\$R0" 0 free
    System::Call 'kernel32::GetFileAttributesW(w "$INSTDIR\$R0") i .R3'
    StrCpy $R4 0
    ${If} $R3 <> -1
      IntOp $R4 $R3 & 1
      ${If} $R4 = 1
        IntOp $R1 $R3 ^ 1
        System::Call 'kernel32::SetFileAttributesW(w "$INSTDIR\$R0", i R1)'
      ${EndIf}
    ${EndIf}
    System::Call 'kernel32::CreateFileW(w "$INSTDIR\$R0", i 0x40000000, i 0, p 0, i 3, i 0x80, p 0) p .R1 ?e'
    Pop $R2
    ${If} $R1 P<> -1
      System::Call 'kernel32::CloseHandle(p R1)'
    ${EndIf}
    ${If} $R4 = 1
      System::Call 'kernel32::SetFileAttributesW(w "$INSTDIR\$R0", i R3)'
    ${EndIf}
    ${If} $R1 P<> -1
      Goto free
    ${EndIf}
    ${If} $R2 = 32
      StrCpy $R1 "$R0 is running from $INSTDIR, so it cannot be ${VERB}."
    ${Else}
      StrCpy $R1 "$INSTDIR\$R0 cannot be ${VERB}: Windows refuses to open it for writing (error $R2)."
    ${EndIf}
    DetailPrint "$R1"
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$R1$\r$\n$\r$\nClose $R0 (every copy started from that folder, by any user of this computer) and click Retry.$\r$\nCancel ${CANCELLED}." /SD IDCANCEL IDRETRY retry
    SetErrorLevel ${EXIT_REFUSED}
    Abort "Nothing was changed: close $R0 and run this again."
  free:
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
  Pop $R0
FunctionEnd
!macroend
!insertmacro DEFINE_REQUIRE_CLOSED "" "replaced" "leaves the installed programs as they are"
!insertmacro DEFINE_REQUIRE_CLOSED "un." "removed" "leaves zelvanor installed"

; Every program of the installation; any of them may be running from it.
!macro REQUIRE_ALL_CLOSED UN
  Push zelvanor.exe
  Call ${UN}RequireClosed
  Push csi-standin.exe
  Call ${UN}RequireClosed
  Push mixer-sim.exe
  Call ${UN}RequireClosed
!macroend

; The config path the driver uses on this workstation (README.txt, section
; 3), for the Start-menu entry: a Colledia system's config\system folder,
; else [Config] ConfigPath of the BNCS system configuration file that
; c:\cvsystem.ini names, with the Windows folder for a missing key, as the
; driver itself has it. Read only: the driver writes the defaults back at its
; first start, not the installer.
Var ConfigDir
Function FindConfigPath
  Push $0
  Push $1
  Push $2
  ReadEnvStr $0 CC_ROOT
  ReadEnvStr $1 CC_SYSTEM
  ; Only the first letter of the selection counts, as the driver reads it:
  ; T (tavrine) or B (BNCS) makes it a BNCS system despite CC_ROOT/CC_SYSTEM.
  ReadINIStr $2 "C:\tavrine_config.ini" "SystemSelect" "System"
  StrCpy $2 $2 1
  StrCpy $ConfigDir ""
  ${If} $0 != ""
  ${AndIf} $1 != ""
    ${IfNot} $2 S== "T"
    ${AndIfNot} $2 S== "B"
      StrCpy $ConfigDir "$0\$1\config\system"
    ${EndIf}
  ${EndIf}
  ${If} $ConfigDir == ""
    ReadINIStr $0 "C:\cvsystem.ini" "System" "SystemPath"
    ${If} $0 == ""
    ${OrIf} $0 S== "NONE"
      StrCpy $0 "C:\bncs_config.ini"
    ${EndIf}
    ReadINIStr $ConfigDir "$0" "Config" "ConfigPath"
    ${If} $ConfigDir == ""
    ${OrIf} $ConfigDir S== "NONE"
      StrCpy $ConfigDir "$WINDIR"
    ${EndIf}
  ${EndIf}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

Section "zelvanor"
  SetRegView 64
  SetShellVarContext all
  !insertmacro REQUIRE_ALL_CLOSED ""

  ; The sample DEV_001.INI is the package's, not the device's settings (the
  ; driver reads the one in the config path), so an upgrade may replace it.
  SetOutPath "$INSTDIR"
  File "${STAGE}\zelvanor.exe"
  File "${STAGE}\csi-standin.exe"
  File "${STAGE}\mixer-sim.exe"
  File "${STAGE}\README.txt"
  File "${STAGE}\DEV_001.INI"
  File "${STAGE}\LICENSE.txt"
  File "${STAGE}\THIRD-PARTY-NOTICES.txt"
  ClearErrors
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ${If} ${Errors}
    SetErrorLevel ${EXIT_REFUSED}
    Abort "$INSTDIR\uninstall.exe cannot be written."
  ${EndIf}

  Call FindConfigPath
  DetailPrint "Config path: $ConfigDir"
  CreateDirectory "${STARTMENU}"
  CreateShortcut "${STARTMENU}\zelvanor README.lnk" "$INSTDIR\README.txt"
  CreateShortcut "${STARTMENU}\Config folder.lnk" "$ConfigDir"
  CreateShortcut "${STARTMENU}\Uninstall zelvanor.lnk" "$INSTDIR\uninstall.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "zelvanor"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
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
  SetShellVarContext all
  !insertmacro REQUIRE_ALL_CLOSED "un."

  ClearErrors
  Delete "$INSTDIR\zelvanor.exe"
  Delete "$INSTDIR\csi-standin.exe"
  Delete "$INSTDIR\mixer-sim.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\DEV_001.INI"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\THIRD-PARTY-NOTICES.txt"
  ${If} ${Errors}
    SetErrorLevel ${EXIT_REFUSED}
    Abort "Some files in $INSTDIR cannot be deleted: close what holds them and run this again."
  ${EndIf}
  Delete "${STARTMENU}\zelvanor README.lnk"
  Delete "${STARTMENU}\Config folder.lnk"
  Delete "${STARTMENU}\Uninstall zelvanor.lnk"
  RMDir "${STARTMENU}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ; Started with _?=<folder> the uninstaller runs from this file itself and
  ; cannot delete it; the caller does.
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
