#!/usr/bin/env bash
# Builds zelvanor for Windows x64 on this Debian machine with mingw-w64 and
# packs dist/zelvanor-<version>-windows-x64.zip (and, with nsis, an
# installer). Installs what is missing and builds the dependencies once into
# a cache outside the checkout (scripts/windows-deps.sh).
#
#   --tests            build the unit tests as Windows programs as well
#   ZV_WIN_BUILD_DIR   build folder (default build-windows)
set -euo pipefail
cd "$(dirname "$0")/.."
tests=OFF
for a in "$@"; do
  case "$a" in
    --tests) tests=ON ;;
    *) echo "usage: $0 [--tests]" >&2; exit 2 ;;
  esac
done

deps=$(bash scripts/windows-deps.sh | tail -n1)
build=${ZV_WIN_BUILD_DIR:-build-windows}
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DZV_WIN_DEPS="$deps" -DCMAKE_BUILD_TYPE=Release -DZV_TESTS="$tests" -DZV_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"

exes=("$build/app/zelvanor.exe" "$build/tools/csi-standin.exe" "$build/tools/mixer-sim.exe")
bash scripts/check-windows-imports.sh "${exes[@]}"

version=$(sed -n 's/^#define DRIVER_VERSION "\(.*\)"/\1/p' driver/driverinfo.h)
name="zelvanor-$version-windows-x64"
stage="$build/package/$name"
rm -rf "$stage"
mkdir -p "$stage" dist
for e in "${exes[@]}"; do
  x86_64-w64-mingw32-strip -o "$stage/$(basename "$e")" "$e"
done
# Text files for Windows: CRLF line ends.
sed 's/$/\r/' packaging/windows/README.txt > "$stage/README.txt"
sed 's/$/\r/' packaging/windows/DEV_001.INI > "$stage/DEV_001.INI"
sed 's/$/\r/' LICENSE > "$stage/LICENSE.txt"
sed 's/$/\r/' THIRD-PARTY-NOTICES.txt > "$stage/THIRD-PARTY-NOTICES.txt"
rm -f "dist/$name.zip"
(cd "$build/package" && zip -qr -X "$OLDPWD/dist/$name.zip" "$name")
echo "packed dist/$name.zip"

if command -v makensis >/dev/null; then
  # The build folder may be given relative to the checkout or absolute.
  case "$stage" in /*) stagepath=$stage ;; *) stagepath="$PWD/$stage" ;; esac
  makensis -V2 -DVERSION="$version" -DSTAGE="$stagepath" -DOUTFILE="$PWD/dist/$name-setup.exe" \
    packaging/windows/zelvanor.nsi >/dev/null
  echo "packed dist/$name-setup.exe"
fi
