#!/usr/bin/env bash
# wine-prefix.sh <folder>: makes <folder> a 64-bit Wine prefix, once; makes it
# anew when it was made by a Wine set up otherwise (another version, or with
# or without the 32-bit Wine beside the 64-bit one: a prefix made before
# wine32:i386 was installed has an empty syswow64). Callers that share a
# folder are served one at a time.
set -euo pipefail
prefix=${1:?usage: wine-prefix.sh <folder>}
. "$(dirname "${BASH_SOURCE[0]}")/wine.sh"

bits32=no
[ -z "$zv_wine32" ] || bits32=yes
setup="$("$zv_wine64" --version 2>/dev/null || echo unknown), 32-bit Wine: $bits32"
mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9
stamp="$prefix/.zv-wine-setup"
if [ -f "$prefix/system.reg" ] && [ "$(cat "$stamp" 2>/dev/null)" = "$setup" ]; then
  exit 0
fi
if [ -e "$prefix" ]; then
  echo "wine-prefix: $prefix was made by another Wine set-up; making it anew" >&2
  WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
  rm -rf "$prefix"
fi
export WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
"$zv_wine64" wineboot -i >/dev/null 2>&1
# wineboot returns before the wineserver has written the registry files.
wineserver -w
echo "$setup" > "$stamp"
