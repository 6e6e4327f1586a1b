#!/usr/bin/env bash
# Builds wxWidgets 3.2, SQLite and GoogleTest for Windows x64 with mingw-w64,
# from Debian's own source packages, once, into a cache folder outside the
# checkout that is named by the versions that went into it. Prints the
# prefix on its last line.
#
#   ZV_WIN_CACHE   where the cache lives (default ~/.cache/zelvanor-windows)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

. "$here/scripts/lib/debian.sh"
pkgs=(g++-mingw-w64-x86-64-posix wine64 wine nsis cmake ninja-build tcl googletest
      xvfb xauth xdotool x11-utils zip unzip binutils-mingw-w64-x86-64 dpkg-dev xz-utils)
zv_install_missing "${pkgs[@]}"

ver() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null || echo none; }
# Bump the recipe number whenever the build options below change, so that an
# old cache is never taken for a new one.
recipe=3
key="r${recipe}-mingw$(ver g++-mingw-w64-x86-64-posix)-gtest$(ver googletest)"
cache=${ZV_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zelvanor-windows}
mkdir -p "$cache"
# One build at a time: a second caller waits for the first and then finds
# the finished prefix.
exec 9>"$cache/.lock"
flock 9

zv_source_apt "$cache"
wxv=$(srcver wxwidgets3.2 || true)
sqv=$(srcver sqlite3 || true)
if [ -z "$wxv" ] || [ -z "$sqv" ]; then
  apt-get "${A[@]}" update -qq >&2
  wxv=$(srcver wxwidgets3.2); sqv=$(srcver sqlite3)
fi
key="$key-wx$wxv-sqlite$sqv"
key=${key//[^A-Za-z0-9.+_-]/_}
prefix="$cache/$key"
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

work="$cache/work-$key"
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix"
cd "$work"
echo "fetching Debian sources: wxwidgets3.2 $wxv, sqlite3 $sqv" >&2
apt-get "${A[@]}" source --download-only "wxwidgets3.2=$wxv" "sqlite3=$sqv" >&2
j=$(nproc)

echo "building SQLite" >&2
zv_sqlite_amalgamation sqlite-build
mkdir -p "$prefix/include" "$prefix/lib"
x86_64-w64-mingw32-gcc-posix -O2 -DSQLITE_THREADSAFE=1 -c sqlite-build/sqlite3.c -o sqlite3.o
x86_64-w64-mingw32-ar rcs "$prefix/lib/libsqlite3.a" sqlite3.o
cp sqlite-build/sqlite3.h sqlite-src/src/sqlite3ext.h "$prefix/include/" 2>/dev/null || cp sqlite-build/sqlite3.h "$prefix/include/"

echo "building GoogleTest" >&2
cmake -S /usr/src/googletest -B gtest-build -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" -Dgtest_disable_pthreads=OFF >/dev/null
cmake --build gtest-build -j"$j" >/dev/null
cmake --install gtest-build >/dev/null

# wxWidgets: static, only what the program uses, so that the build stays in
# CI's time. Debian's dfsg tarball has no bundled png/zlib/jpeg/tiff/expat.
echo "building wxWidgets (about 15 minutes on 2 cores)" >&2
mkdir wx-src
tar -xf wxwidgets3.2_*.orig.tar.* -C wx-src --strip-components=1
off=(LIBPNG LIBJPEG LIBTIFF ZLIB EXPAT NANOSVG SVG ARTPROVIDER_TANGO LIBLZMA WEBVIEW STC RICHTEXT
     AUI PROPGRID RIBBON HTML WXHTML_HELP XRC XML MEDIACTRL OPENGL DEBUGREPORT WEBREQUEST
     SOCKETS IPC PROTOCOL URL FS_INET GRID DATAVIEWCTRL TREELISTCTRL)
wxopts=()
for o in "${off[@]}"; do wxopts+=("-DwxUSE_$o=OFF"); done
cmake -S wx-src -B wx-build -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DwxBUILD_SHARED=OFF -DwxBUILD_MONOLITHIC=OFF -DwxBUILD_PRECOMP=OFF -DwxBUILD_CXX_STANDARD=17 \
  -DwxBUILD_SAMPLES=OFF -DwxBUILD_TESTS=OFF -DwxBUILD_DEMOS=OFF \
  -DwxUSE_REGEX=builtin -DwxUSE_WINSOCK2=ON "${wxopts[@]}" >/dev/null
cmake --build wx-build -j"$j" >/dev/null
cmake --install wx-build >/dev/null

cd "$cache"
rm -rf "$work"
touch "$prefix/.complete"
echo "$prefix"
