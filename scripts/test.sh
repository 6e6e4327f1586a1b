#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the Windows build
# first (its programs and unit tests under Wine, and the package), then the
# Linux build with AddressSanitizer (leak detection on) and
# UndefinedBehaviorSanitizer, whose tests include the end-to-end runs of the
# Windows programs under Wine and the differential check of the INI
# functions; then every outside input is fuzzed for a bounded time
# (scripts/fuzz.sh). GUI tests run under Xvfb.
#
#   ZV_WINDOWS=0      Linux only (quicker local runs)
#   ZV_FUZZ=0         no fuzzing (ZV_FUZZ_SECONDS: seconds per target)
#   ZV_BUILD_DIR      Linux build folder (default build-asan)
#   ZV_WIN_BUILD_DIR  Windows build folder (default build-windows)
# Arguments go to the Linux ctest (e.g. -R Slots).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

# -noreset: by default the X server resets whenever its last client leaves,
# and a test program that connects during that reset fails to open the display.
xvfb=(xvfb-run -a -s "-screen 0 1280x1024x24 -noreset")

windir=""
if [ "${ZV_WINDOWS:-1}" != 0 ]; then
  export ZV_WIN_BUILD_DIR=${ZV_WIN_BUILD_DIR:-build-windows}
  bash scripts/build-windows.sh --tests
  windir="$PWD/$ZV_WIN_BUILD_DIR"
  echo "== Windows unit tests under Wine"
  # One prefix and one wineserver kept up for the whole run: a cold
  # wineserver costs seconds per test program. Wine's own service processes
  # are started first with their output going nowhere: started by a test
  # program they would keep its output pipe open, and ctest would wait on it
  # until the listing of the tests times out. The wineserver is ended before
  # the X server goes, or it would outlive it.
  # Now and then a test program starting beside another loses its
  # connection to the wineserver at once ("wine client error: recvmsg:
  # Connection reset by peer") before any of its own code runs; only then are
  # the failed programs run once more. Then the installer must install
  # silently, as an administrator's deployment runs it.
  version=$(sed -n 's/^#define DRIVER_VERSION "\(.*\)"/\1/p' driver/driverinfo.h)
  (
    export WINEPREFIX="$windir/wine-tests" WINEARCH=win64 WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
    export ZV_SETUP="$PWD/dist/zelvanor-$version-windows-x64-setup.exe"
    cd "$windir"
    "${xvfb[@]}" sh -c '[ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1; wineserver -p;
      wine cmd /c exit >/dev/null 2>&1 </dev/null;
      ctest --output-on-failure -j2 --timeout 300 >ctest-wine.log 2>&1; rc=$?; cat ctest-wine.log;
      if [ $rc -ne 0 ] && grep -q "wine client error" ctest-wine.log; then
        echo "== a test program lost its wineserver connection (Wine, not the test): those that failed once more";
        ctest --rerun-failed --output-on-failure --timeout 300; rc=$?;
      fi;
      if [ $rc -eq 0 ] && [ -f "$ZV_SETUP" ]; then
        rm -rf "$WINEPREFIX/drive_c/zv-setup-check"
        wine "$ZV_SETUP" /S "/D=C:\zv-setup-check" </dev/null >/dev/null 2>&1
        if [ -f "$WINEPREFIX/drive_c/zv-setup-check/zelvanor.exe" ]; then echo "installer: installs silently"
        else echo "installer: $ZV_SETUP /S installed nothing"; rc=1; fi
      fi
      wineserver -k; exit $rc'
  )
fi

build=${ZV_BUILD_DIR:-build-asan}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DZV_SANITIZE=ON \
  -DZV_WINDOWS_BUILD_DIR="$windir" >/dev/null
cmake --build "$build" -j"$(nproc)"
echo "== Linux tests (and the Windows programs end to end under Wine)"
# The sanitizer options the build names (tests/CMakeLists.txt), leak
# detection with its suppressions included; they reach every program a test
# starts. Set for the tests alone: the fuzzing below keeps its own.
(cd "$build" && . ./sanitizers.env && "${xvfb[@]}" ctest --output-on-failure -j2 --timeout 600 "$@")

if [ "${ZV_FUZZ:-1}" != 0 ]; then
  echo "== Fuzzing every outside input"
  bash scripts/fuzz.sh
fi
