#!/usr/bin/env bash
# Builds the CSI client stand-in for 32-bit Windows with Debian's
# g++-mingw-w64-i686-posix, into <Windows build folder>/win32, so that the
# end-to-end tests can try the 64-bit driver with a 32-bit CSI client (as
# many workstations run it) under Wine's WoW64. SQLite for it is built once
# into the Windows dependency cache, named by the versions that went in.
#
#   ZV_WIN_BUILD_DIR   the Windows build folder (default build-windows)
#   ZV_WIN_CACHE       the dependency cache (default ~/.cache/zelvanor-windows)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"

. "$here/scripts/lib/debian.sh"
pkgs=(g++-mingw-w64-i686-posix binutils-mingw-w64-i686 cmake ninja-build tcl dpkg-dev xz-utils)
zv_install_missing "${pkgs[@]}"

cache=${ZV_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zelvanor-windows}
mkdir -p "$cache"
exec 9>"$cache/.lock32"
flock 9
zv_source_apt "$cache"
sqv=$(srcver sqlite3 || true)
if [ -z "$sqv" ]; then
  apt-get "${A[@]}" update -qq >&2
  sqv=$(srcver sqlite3)
fi
key="i686-mingw$(dpkg-query -W -f='${Version}' g++-mingw-w64-i686-posix)-sqlite$sqv"
key=${key//[^A-Za-z0-9.+_-]/_}
deps="$cache/$key"
if [ ! -f "$deps/.complete" ]; then
  work="$cache/work-$key"
  rm -rf "$work" "$deps"
  mkdir -p "$work" "$deps/include" "$deps/lib"
  (
    cd "$work"
    apt-get "${A[@]}" source --download-only "sqlite3=$sqv" >&2
    echo "building SQLite for 32-bit Windows" >&2
    zv_sqlite_amalgamation sqlite-build
    i686-w64-mingw32-gcc-posix -O2 -DSQLITE_THREADSAFE=1 -c sqlite-build/sqlite3.c -o sqlite3.o
    i686-w64-mingw32-ar rcs "$deps/lib/libsqlite3.a" sqlite3.o
    cp sqlite-build/sqlite3.h "$deps/include/"
  )
  rm -rf "$work"
  touch "$deps/.complete"
fi

build=${ZV_WIN_BUILD_DIR:-build-windows}/win32
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-i686.cmake" \
  -DZV_WIN_DEPS="$deps" -DCMAKE_BUILD_TYPE=Release -DZV_GUI=OFF -DZV_TESTS=OFF -DZV_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target csi-standin
bash scripts/check-windows-imports.sh "$build/tools/csi-standin.exe"
# Windows refuses a program whose manifest names another architecture.
if grep -q 'processorArchitecture="amd64"' "$build/tools/csi-standin.manifest"; then
  echo "the 32-bit stand-in's manifest names amd64" >&2
  exit 1
fi
echo "built $build/tools/csi-standin.exe"
