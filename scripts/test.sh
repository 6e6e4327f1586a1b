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
#
# Each phase ends with its time ("== <phase> done (Ns)"), and the run ends
# with one verdict line counting every ctest result (Windows unit tests,
# Linux tests) and every fuzz target: "zelvanor tests: N passed, M failed".
set -euo pipefail
cd "$(dirname "$0")/.."

# The results each phase leaves for the verdict; a stale one from an earlier
# run is never counted.
results=$(mktemp -d)
phase="" phase_start=$SECONDS
begin() { phase=$1; phase_start=$SECONDS; echo "== $phase"; }
done_phase() { echo "== $phase done ($(( SECONDS - phase_start ))s)"; phase=""; }
# "P F" from ctest's summary line ("97% tests passed, 2 tests failed out of 64").
ctest_counts() {
  sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\).*/\2 \1/p' "$1" |
    tail -n1 | awk '{print $1 - $2, $2}'
}
verdict() {
  local rc=$? passed=0 failed=0 p f
  if [ -f "$results/wine.log" ]; then
    read -r p f < <(ctest_counts "$results/wine.log"; echo "0 0")
    passed=$((passed + p)) failed=$((failed + f))
    # Programs run once more after a lost wineserver connection: their second
    # results stand in for the first.
    if [ -f "$results/wine-rerun.log" ]; then
      failed=$((failed - f))
      read -r p f < <(ctest_counts "$results/wine-rerun.log"; echo "0 0")
      passed=$((passed + p)) failed=$((failed + f))
    fi
  fi
  if [ -f "$results/linux.log" ]; then
    read -r p f < <(ctest_counts "$results/linux.log"; echo "0 0")
    passed=$((passed + p)) failed=$((failed + f))
  fi
  if [ -f "$results/fuzz.log" ]; then
    passed=$((passed + $(grep -c '^fuzz_[A-Za-z0-9_]*: ok' "$results/fuzz.log" || true)))
    failed=$((failed + $(grep -c '^fuzz_[A-Za-z0-9_]*: FAILED' "$results/fuzz.log" || true)))
  fi
  rm -rf "$results"
  if [ "$rc" -eq 0 ]; then
    echo "zelvanor tests: $passed passed, $failed failed"
  else
    echo "zelvanor tests: $passed passed, $failed failed; FAILED${phase:+ in: $phase} (exit status $rc)"
  fi
  exit "$rc"
}
trap verdict EXIT

begin "Dependencies"
bash scripts/install-deps.sh
done_phase

# -noreset: by default the X server resets whenever its last client leaves,
# and a test program that connects during that reset fails to open the display.
xvfb=(xvfb-run -a -s "-screen 0 1280x1024x24 -noreset")

windir=""
if [ "${ZV_WINDOWS:-1}" != 0 ]; then
  export ZV_WIN_BUILD_DIR=${ZV_WIN_BUILD_DIR:-build-windows}
  begin "Windows build and package"
  bash scripts/build-windows.sh --tests
  # The CSI client stand-in for 32-bit Windows too, for the test of the
  # 64-bit driver with a 32-bit client (run where the 32-bit Wine is).
  bash scripts/build-standin32.sh
  windir="$PWD/$ZV_WIN_BUILD_DIR"
  version=$(sed -n 's/^#define DRIVER_VERSION "\(.*\)"/\1/p' driver/driverinfo.h)
  package="zelvanor-$version-windows-x64"
  for f in LICENSE.txt THIRD-PARTY-NOTICES.txt; do
    if ! unzip -l "dist/$package.zip" "$package/$f" >/dev/null 2>&1; then
      echo "package: dist/$package.zip lacks $f"; exit 1
    fi
  done
  done_phase
  begin "Windows unit tests under Wine"
  # One prefix and one wineserver kept up for the whole run: a cold
  # wineserver costs seconds per test program. Wine's own service processes
  # are started first with their output going nowhere: started by a test
  # program they would keep its output pipe open, and ctest would wait on it
  # until the listing of the tests times out. The wineserver is ended before
  # the X server goes, or it would outlive it.
  # Now and then a test program starting beside another loses its
  # connection to the wineserver at once ("wine client error: recvmsg:
  # Connection reset by peer") before any of its own code runs; only then are
  # the failed programs run once more. Among the tests is the installer's
  # (tests/package/installer_check.sh), given the setup program in ZV_SETUP.
  # Every program starts through Wine's 64-bit loader (scripts/lib/wine.sh).
  (
    . scripts/lib/wine.sh
    export WINEPREFIX="$windir/wine-tests" WINEARCH=win64 WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
    export ZV_SETUP="$PWD/dist/$package-setup.exe" ZV_RESULTS="$results" ZV_WINE64="$zv_wine64"
    zv_wine_prefix
    cd "$windir"
    "${xvfb[@]}" sh -c 'wineserver -p;
      "$ZV_WINE64" cmd /c exit >/dev/null 2>&1 </dev/null;
      ctest --output-on-failure -j2 --timeout 300 >ctest-wine.log 2>&1; rc=$?; cat ctest-wine.log;
      cp ctest-wine.log "$ZV_RESULTS/wine.log";
      if [ $rc -ne 0 ] && grep -q "wine client error" ctest-wine.log; then
        echo "== a test program lost its wineserver connection (Wine, not the test): those that failed once more";
        ctest --rerun-failed --output-on-failure --timeout 300 >"$ZV_RESULTS/wine-rerun.log" 2>&1; rc=$?;
        cat "$ZV_RESULTS/wine-rerun.log";
      fi;
      wineserver -k; exit $rc'
  )
  done_phase
fi

build=${ZV_BUILD_DIR:-build-asan}
begin "Linux build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DZV_SANITIZE=ON \
  -DZV_WINDOWS_BUILD_DIR="$windir" >/dev/null
cmake --build "$build" -j"$(nproc)"
done_phase
begin "Linux tests (and the Windows programs end to end under Wine)"
# The sanitizer options the build names (tests/CMakeLists.txt), leak
# detection with its suppressions included; they reach every program a test
# starts. Set for the tests alone: the fuzzing below keeps its own.
(cd "$build" && . ./sanitizers.env && "${xvfb[@]}" ctest --output-on-failure -j2 --timeout 600 "$@") |
  tee "$results/linux.log"
done_phase

if [ "${ZV_FUZZ:-1}" != 0 ]; then
  begin "Fuzzing every outside input"
  bash scripts/fuzz.sh | tee "$results/fuzz.log"
  done_phase
fi
