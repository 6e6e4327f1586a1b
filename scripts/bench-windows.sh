#!/usr/bin/env bash
# Runs every benchmark that has a Windows form twice in one run, the Linux
# program and the Windows program under Wine one right after the other, and
# prints their figures side by side. Figures under Wine are Wine's (its
# wineserver carries every window message), not those of Windows.
#
#   scripts/bench-windows.sh [--no-build]
#
#   ZV_WIN_BUILD_DIR    the Windows build (default build-windows): built by
#                       scripts/build-windows.sh, then with its benchmarks
#   ZV_BENCH_BUILD_DIR  the Linux Release build (default build-bench)
#   ZV_BENCH_QUICK=1    small counts: a check that everything runs (two minutes)
#   --no-build          take both builds as they are
# The full output of every benchmark stays in <Linux build>/bench-windows/.
set -euo pipefail
cd "$(dirname "$0")/.."
win=${ZV_WIN_BUILD_DIR:-build-windows}
lin=${ZV_BENCH_BUILD_DIR:-build-bench}
build=1
for a in "$@"; do
  case "$a" in
    --no-build) build=0 ;;
    *) echo "usage: $0 [--no-build]" >&2; exit 2 ;;
  esac
done

if [ -z "${ZV_BENCH_INNER:-}" ]; then
  if [ "$build" = 1 ]; then
    # The Windows build keeps its test setting; its benchmarks are added.
    tests=()
    grep -qs '^ZV_TESTS:BOOL=ON' "$win/CMakeCache.txt" && tests=(--tests)
    ZV_WIN_BUILD_DIR="$win" bash scripts/build-windows.sh "${tests[@]}"
    cmake -S . -B "$win" -DZV_BENCH=ON >/dev/null
    cmake --build "$win" -j2 --target bench_sendmessage bench_revertives bench_framer
    cmake -S . -B "$lin" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DZV_WINDOWS_BUILD_DIR="$PWD/$win" >/dev/null
    cmake --build "$lin" -j2 --target bench_bus_roundtrip bench_revertives bench_framer \
      bench_driver_poll bench_driver_latency bench_driver_burst \
      bench_wine_driver_poll bench_wine_driver_latency bench_wine_driver_burst
  fi
  # -noreset: the X server stays up between the programs that use it.
  exec env ZV_BENCH_INNER=1 xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$PWD/scripts/bench-windows.sh" --no-build
fi

# ---- under Xvfb from here on
if [ -n "${ZV_BENCH_QUICK:-}" ]; then
  n_rt=2000 n_rt_wine=500 n_rev=512 n_rev_wine=128 mb=8 polls=1 polls_wine=1
  changes=20 burst=2000 burst_wine=500
else
  n_rt=20000 n_rt_wine=5000 n_rev=4096 n_rev_wine=2048 mb=64 polls=9 polls_wine=5
  changes=200 burst=20000 burst_wine=5000
fi
out="$lin/bench-windows"
rm -rf "$out"
mkdir -p "$out"
lb="$lin/bench"
wb="$win/bench"

# The Windows programs that run on their own share one prefix of the
# Windows build, with its wineserver kept up for the run (and ended before
# the X server goes). The driver benchmarks under Wine make light prefixes of
# their own.
. scripts/lib/wine.sh
export WINEPREFIX="$PWD/$win/wine-bench" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
zv_wine_prefix
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT

run() {  # name, program and arguments: output to $out/<name>.txt
  local name=$1
  shift
  echo "== $name: $*" >&2
  if ! "$@" >"$out/$name.txt" 2>"$out/$name.err"; then
    echo "   failed; see $out/$name.err" >&2
    tail -n 5 "$out/$name.err" >&2 || true
  fi
}
run rt-linux "$lb/bench_bus_roundtrip" "$n_rt"
run rt-wine "$zv_wine64" "$wb/bench_sendmessage.exe" "$n_rt_wine"
run rev-linux "$lb/bench_revertives" "$n_rev"
run rev-wine "$zv_wine64" "$wb/bench_revertives.exe" "$n_rev_wine"
run framer-linux "$lb/bench_framer" "$mb"
run framer-wine "$zv_wine64" "$wb/bench_framer.exe" "$mb"
run poll-linux "$lb/bench_driver_poll" "$polls"
run poll-wine "$lb/bench_wine_driver_poll" "$polls_wine"
run latency-linux "$lb/bench_driver_latency" "$changes"
run latency-wine "$lb/bench_wine_driver_latency" "$changes"
run burst-linux "$lb/bench_driver_burst" "$burst"
run burst-wine "$lb/bench_wine_driver_burst" "$burst_wine"

# pick <file> <sed expression printing the figure>: the figure or "-".
pick() {
  local v
  v=$(sed -n "$2" "$out/$1.txt" 2>/dev/null | head -n1 || true)
  echo "${v:--}"
}
num='\([0-9][0-9.]*\)'
row() { printf '| %s | %s | %s |\n' "$1" "$2" "$3"; }

rt_plain_l=$(pick rt-linux "s/^SendMessageA over the bus: *$num us.*/\1 µs/p")
rt_plain_w=$(pick rt-wine "s/^SendMessageA to the other process: *$num us.*/\1 µs/p")
rt_copy_l=$(pick rt-linux "s/^WM_COPYDATA 513 bytes answered.*: *$num us.*/\1 µs/p")
rt_copy_w=$(pick rt-wine "s/^WM_COPYDATA 513 bytes answered.*: *$num us.*/\1 µs/p")
rt_base_l=$(pick rt-linux "s/^unix socket ping-pong.*: *$num us.*/\1 µs (Unix socket)/p")
rt_base_w=$(pick rt-wine "s/^anonymous pipe ping-pong.*: *$num us.*/\1 µs (anonymous pipe)/p")
rev_l=$(pick rev-linux "s/^revertives .*median: $num us.*/\1 µs/p")
rev_w=$(pick rev-wine "s/^revertives .*median: $num us.*/\1 µs/p")
bare_l=$(pick rev-linux "s/^bare SendMessageA .*median: $num us.*/\1 µs/p")
bare_w=$(pick rev-wine "s/^bare SendMessageA .*median: $num us.*/\1 µs/p")
poll_expr="s/^median: poll of 4096 slots answered in $num ms.*/\1 ms/p"
ratio_expr="s/^goal: poll \/ bare revertives $num at the median.*/\1/p"
poll_l="$(pick poll-linux "$poll_expr"), $(pick poll-linux "$ratio_expr") × the floor"
poll_w="$(pick poll-wine "$poll_expr"), $(pick poll-wine "$ratio_expr") × the floor"
lat() {  # file, line number of the figures (1: default drain, 2: timer)
  sed -n "/^  min /p" "$out/$1.txt" 2>/dev/null | sed -n "$2p" |
    sed -n "s/.*p50 $num ms.*p99 $num ms.*/p50 \1 ms, p99 \2 ms/p" | grep . || echo -
}
burst() {  # file, burst (A or B)
  local f="$out/$1.txt" rate cpu floor
  rate=$(sed -n "/^burst $2:/,/driver CPU/p" "$f" 2>/dev/null | sed -n "s/.*: $num messages\/s/\1/p" || true)
  cpu=$(sed -n "/^burst $2:/,/driver CPU/p" "$f" 2>/dev/null | sed -n "s/.*(\([0-9.]*\) us per message)/\1/p" || true)
  floor=$(sed -n "s/^  burst $2 $num x the bare revertive rate.*/, \1 × the floor/p" "$f" 2>/dev/null || true)
  if [ -n "$rate" ]; then echo "$rate/s$floor, $cpu µs driver CPU each"; else echo -; fi
}
fr() {  # file: capture off / on
  local off on
  off=$(sed -n "s/^  framer, capture off *$num MB\/s/\1/p" "$out/$1.txt" 2>/dev/null || true)
  on=$(sed -n "s/^  framer, capture on *$num MB\/s/\1/p" "$out/$1.txt" 2>/dev/null || true)
  if [ -n "$off" ]; then echo "$off / $on MB/s"; else echo -; fi
}

echo
echo "Counts: round trips $n_rt (Wine $n_rt_wine), revertives $n_rev (Wine $n_rev_wine) per round,"
echo "poll rounds $polls (Wine $polls_wine), $changes tally changes, bursts of $burst (Wine $burst_wine) messages."
echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
row "benchmark" "Linux" "Wine"
row "---" "---" "---"
row "SendMessageA round trip between two processes" "$rt_plain_l" "$rt_plain_w"
row "WM_COPYDATA of 513 bytes, answered by one of 513 bytes" "$rt_copy_l" "$rt_copy_w"
row "bare ping-pong of 44/16 bytes (the floor of the two above)" "$rt_base_l" "$rt_base_w"
row "revertive to csi-standin (wrapped IR answered by a wrapped 2984)" "$rev_l" "$rev_w"
row "bare SendMessageA round trip to csi-standin" "$bare_l" "$bare_w"
row "poll of 4096 slots through the driver" "$poll_l" "$poll_w"
row "tally latency, default drain" "$(lat latency-linux 1)" "$(lat latency-wine 1)"
row "tally latency, QueueDrain=timer" "$(lat latency-linux 2)" "$(lat latency-wine 2)"
row "burst A: BTB messages, one revertive each" "$(burst burst-linux A)" "$(burst burst-wine A)"
row "burst B: BTB messages that change nothing" "$(burst burst-linux B)" "$(burst burst-wine B)"
row "mixer stream framer, capture off / on" "$(fr framer-linux)" "$(fr framer-wine)"
echo
echo "Full output: $out/"
