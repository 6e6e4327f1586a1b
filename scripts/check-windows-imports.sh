#!/usr/bin/env bash
# Fails when a Windows program imports a DLL that is not part of Windows
# itself: everything else (the C++ run time, wxWidgets, SQLite) must be
# linked in, so that the programs run on a bare workstation.
set -euo pipefail
system='^((kernel32|user32|gdi32|comdlg32|comctl32|advapi32|shell32|ole32|oleaut32|ws2_32|shlwapi|version|uxtheme|oleacc|rpcrt4|winmm|msvcrt|imm32|msimg32|wininet|crypt32|bcrypt|dwmapi|usp10|gdiplus|iphlpapi|api-ms-win-[a-z0-9-]+)\.dll|winspool\.drv)$'
status=0
for exe in "$@"; do
  if [ ! -f "$exe" ]; then echo "missing: $exe" >&2; status=1; continue; fi
  while read -r dll; do
    lower=$(echo "$dll" | tr 'A-Z' 'a-z')
    if ! [[ $lower =~ $system ]]; then
      echo "$(basename "$exe") imports $dll, which is not a Windows system DLL" >&2
      status=1
    fi
  done < <(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p')
done
[ $status -eq 0 ] && echo "imports: only Windows system DLLs ($# programs)"
exit $status
