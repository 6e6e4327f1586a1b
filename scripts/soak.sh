#!/usr/bin/env bash
# Soak run: zelvanor for device 1 under continuous random tally from the
# mixer simulator and regular polls from the CSI client stand-in, for a given
# time, watching whether the driver's memory and descriptors stay flat.
#
#   bash scripts/soak.sh [builddir] [minutes]
#
# Without a build directory a Release build is configured and built in
# ./build-soak. The default run lasts 30 minutes. Everything runs in a private
# prefix, bus and home under <builddir>/soak-run (removed at the next run,
# kept afterwards for a look at the logs); the driver runs under Xvfb.
#
# One line per sampling interval: elapsed time, the driver's resident memory
# (VmRSS), its open descriptors, its threads, its CPU over the interval
# (utime+stime) and the revertives the stand-in received, in all and in the
# interval (of those, how many were published tally changes). At the end a
# summary and a verdict on memory and descriptors.
#
# Knobs (environment):
#   ZV_SOAK_SAMPLE_SECONDS   sampling interval (default 60; 20 makes a short
#                            check run print a few lines)
#   ZV_SOAK_POLL_SECONDS     time between polls (default 5)
#   ZV_SOAK_POLL_RANGE       first and last slot polled (default "1 4096")
#   ZV_SOAK_TALLY_MS         time between tally messages (default 20)
#   ZV_SOAK_SETTLE_MINUTES   warm-up left out of the verdict (default 5; in a
#                            run shorter than twice that, half the run)
#   ZV_SOAK_RSS_SLACK_KB     RSS growth after the warm-up still called flat
#                            (default 2048)
#   ZV_SOAK_DIAGNOSTICS      1 (default): diagnostics and logging on, so the
#                            message list and the daily log work all the time
#
# Exit status: 0 flat and alive, 1 the driver died, 2 usage, 3 the simulator
# or the stand-in failed, 4 memory or descriptors grew.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

usage() {
  echo "usage: $0 [builddir] [minutes]" >&2
  exit 2
}
whole() { [[ "$1" =~ ^[0-9]+$ ]]; }

[ $# -le 2 ] || usage
minutes=${2:-30}
whole "$minutes" && [ "$minutes" -gt 0 ] || usage
sample=${ZV_SOAK_SAMPLE_SECONDS:-60}
poll_every=${ZV_SOAK_POLL_SECONDS:-5}
read -r poll_first poll_last <<<"${ZV_SOAK_POLL_RANGE:-1 4096}"
tally_ms=${ZV_SOAK_TALLY_MS:-20}
settle=$((${ZV_SOAK_SETTLE_MINUTES:-5} * 60))
rss_slack=${ZV_SOAK_RSS_SLACK_KB:-2048}
diagnostics=${ZV_SOAK_DIAGNOSTICS:-1}
for v in "$sample" "$poll_every" "$poll_first" "$poll_last" "$tally_ms" "$settle" "$rss_slack" \
  "$diagnostics"; do
  whole "$v" || { echo "soak: the ZV_SOAK_* knobs take whole numbers" >&2; exit 2; }
done
[ "$sample" -gt 0 ] && [ "$poll_every" -gt 0 ] && [ "$tally_ms" -gt 0 ] || usage

if [ $# -ge 1 ]; then
  [ -d "$1" ] || usage
  build=$(cd "$1" && pwd)
else
  build=$root/build-soak
  echo "soak: building a Release build in $build"
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DZV_TESTS=OFF -DZV_BENCH=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)" --target zelvanor mixer-sim csi-standin >/dev/null
fi
driver=$build/app/zelvanor
sim=$build/tools/mixer-sim
standin=$build/tools/csi-standin
for p in "$driver" "$sim" "$standin"; do
  [ -x "$p" ] || { echo "soak: missing $p" >&2; exit 2; }
done
command -v xvfb-run >/dev/null || { echo "soak: xvfb-run is needed" >&2; exit 2; }

. scripts/lib/driverrun.sh  # the working folder is the checkout (above)
run=$build/soak-run
private_run "$run"
# The driver gets an X server of its own (xvfb-run below).
unset DISPLAY

# Each program runs in its own process group, so that ending the run ends
# whatever it started too (xvfb-run's Xvfb).
groups=()
pid=
cleanup() {
  trap - INT TERM EXIT
  exec 3>&-
  end_groups
}
trap 'echo "soak: interrupted"; cleanup; exit 130' INT
trap 'cleanup; exit 143' TERM
trap cleanup EXIT

fail() {
  echo "soak: $1" >&2
  [ -n "${2:-}" ] && [ -f "$2" ] && tail -n 20 "$2" >&2
  if [ -n "${pid:-}" ] && ! kill -0 "$pid" 2>/dev/null; then
    echo "soak: the driver DIED at start" >&2
    exit 1
  fi
  exit 3
}

# 1. The simulator: one random tally message every tally_ms.
setsid "$sim" --random --sources 120 --interval "$tally_ms" --local --port 0 \
  >"$run/mixer-sim.log" 2>&1 &
groups+=($!)
sim_group=$!
wait_line "listening on port" 10 "$run/mixer-sim.log" || fail "the mixer simulator did not start" \
  "$run/mixer-sim.log"
port=$(sed -n 's/.*listening on port \([0-9]*\).*/\1/p' "$run/mixer-sim.log" | head -n1)

# 2. The device's settings where a fresh start looks for them (c:\windows).
# M/E bank processing on, so that the random M/E routes count.
printf '[zelvanor]\r\nIP_Address=127.0.0.1\r\nIP_Port=%s\r\nDebugMode=%s\r\nLoggingMode=%s\r\nCaptureMode=0\r\nEnableMEbanks=1\r\n' \
  "$port" "$diagnostics" "$diagnostics" >"$run/prefix/drive_c/windows/DEV_001.INI"

# 3. The stand-in reads its commands from a pipe this script holds open;
# it counts revertives rather than printing them.
mkfifo "$run/standin.in"
setsid "$standin" --count-revertives <"$run/standin.in" >"$run/csi-standin.log" 2>&1 &
groups+=($!)
standin_group=$!
exec 3>"$run/standin.in"
wait_line "^ready" 10 "$run/csi-standin.log" || fail "the CSI client stand-in did not start" \
  "$run/csi-standin.log"

# 4. The driver under Xvfb; its own process id is what is watched. Its
# trace goes to standard error at hundreds of kB a second under this load,
# so only the last lines are kept, for when it dies. A named pipe rather
# than a process substitution, and the stand-in's pipe closed, so that the
# driver holds no descriptor of this script's making.
mkfifo "$run/zelvanor.trace"
setsid xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash -c \
  'tail -n 200 <"$1/zelvanor.trace" >"$1/zelvanor.err" &
   echo $$ >"$1/zelvanor.pid"
   exec "$0" 1 2>"$1/zelvanor.trace"' "$driver" "$run" 3>&- &
groups+=($!)
for _ in $(seq 1 100); do
  [ -s "$run/zelvanor.pid" ] && break
  sleep 0.1
done
pid=$(cat "$run/zelvanor.pid" 2>/dev/null || true)
[ -n "$pid" ] || fail "the driver did not start"
wait_line "^2184 " 30 "$run/csi-standin.log" || fail "the driver did not register" "$run/zelvanor.err"
wait_line "client connected" 30 "$run/mixer-sim.log" || fail "the driver did not connect to the simulator"

# Figures of the driver from /proc; empty when it is gone.
clk=$(getconf CLK_TCK)
proc_status() { sed -n "s/^$1:[[:space:]]*\([0-9]*\).*/\1/p" "/proc/$pid/status" 2>/dev/null || true; }
proc_ticks() {
  local stat
  stat=$(cat "/proc/$pid/stat" 2>/dev/null) || return 0
  # Fields after the command name, which sits in parentheses: utime is the
  # 12th of them and stime the 13th.
  set -- ${stat##*) }
  echo $((${12} + ${13}))
}
proc_fds() { ls "/proc/$pid/fd" 2>/dev/null | wc -l || true; }
# What the descriptors point at, one per line; a change between samples
# goes to fds.log, so that a descriptor that comes or goes can be named.
fd_targets() {
  local f
  for f in "/proc/$pid/fd/"*; do
    printf '%s -> %s\n' "${f##*/}" "$(readlink "$f" 2>/dev/null || echo gone)"
  done 2>/dev/null | sort >"$run/fds.now" || true
}
fd_changes() {
  fd_targets
  if ! cmp -s "$run/fds.now" "$run/fds.last"; then
    { echo "at $1 s:"; diff "$run/fds.last" "$run/fds.now" | grep '^[<>]' || true; } >>"$run/fds.log"
  fi
  mv "$run/fds.now" "$run/fds.last"
}
# Microseconds since the epoch, without starting a process.
now_us() {
  if [ -n "${EPOCHREALTIME:-}" ]; then
    now=${EPOCHREALTIME//[.,]/}
  else
    now=$(date +%s%6N)
  fi
}

# Asks the stand-in for its count and waits (up to 10 s, it may be answering
# a poll) for the answer line; sets rev and pub ("?" when none came).
count_asked=0
revertive_count() {
  count_asked=$((count_asked + 1))
  echo count >&3
  local i line
  rev=? pub=?
  for ((i = 0; i < 100; i++)); do
    line=$(grep "^count " "$run/csi-standin.log" | sed -n "${count_asked}p" || true)
    if [ -n "$line" ]; then
      read -r rev pub < <(echo "$line" | sed -n 's/^count revertives=\([0-9]*\) published=\([0-9]*\).*/\1 \2/p') || true
      return
    fi
    sleep 0.1
  done
}

echo "soak: zelvanor pid $pid, $minutes min; random tally every $tally_ms ms, poll of slots" \
  "$poll_first-$poll_last every $poll_every s, a line every $sample s; run folder $run"
echo "soak: load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%8s %9s %5s %5s %6s %12s %10s %10s\n' elapsed rss_kB fds thr cpu% revertives +interval +published

samples_t=() samples_rss=() samples_fd=()
now_us
start=$now
last_t=$start
last_ticks=$(proc_ticks)
last_rev=0
last_pub=0
end_s=$((minutes * 60))
[ $((settle * 2)) -le "$end_s" ] || settle=$((end_s / 2))
next_poll=0
next_sample=$sample
died=0
status=0
# The first sample: the driver's figures right after it came up.
first_rss=$(proc_status VmRSS)
first_fd=$(proc_fds)
fd_targets
mv "$run/fds.now" "$run/fds.last"
[ -n "$first_rss" ] || { echo "soak: the driver DIED at start" >&2; exit 1; }
printf '%8s %9s %5s %5s %6s %12s %10s %10s\n' "0:00" "$first_rss" "$first_fd" "$(proc_status Threads)" \
  - 0 - -
samples_t+=(0) samples_rss+=("$first_rss") samples_fd+=("$first_fd")

while :; do
  now_us
  elapsed=$(((now - start) / 1000000))
  if ! kill -0 "$pid" 2>/dev/null; then
    died=1
    echo "soak: the driver DIED after $elapsed s" >&2
    sleep 1
    tail -n 20 "$run/zelvanor.err" >&2 || true
    break
  fi
  if ! kill -0 "$sim_group" 2>/dev/null || ! kill -0 "$standin_group" 2>/dev/null; then
    echo "soak: the simulator or the stand-in ended after $elapsed s" >&2
    status=3
    break
  fi
  if [ "$elapsed" -ge "$next_poll" ] && [ "$elapsed" -lt "$end_s" ]; then
    echo "IP 1 $poll_first $poll_last 1" >&3
    next_poll=$((next_poll + poll_every))
  fi
  if [ "$elapsed" -ge "$next_sample" ]; then
    rss=$(proc_status VmRSS)
    fds=$(proc_fds)
    fd_changes "$elapsed"
    threads=$(proc_status Threads)
    ticks=$(proc_ticks)
    now_us
    t=$now
    revertive_count
    if [ -z "$rss" ] || [ -z "$ticks" ]; then continue; fi
    # Tenths of a percent of one core over the interval.
    tenths=$(((ticks - last_ticks) * 1000000000 / (clk * (t - last_t))))
    cpu=$((tenths / 10)).$((tenths % 10))
    if [[ "$rev" =~ ^[0-9]+$ ]]; then
      drev=$((rev - last_rev)) dpub=$((pub - last_pub))
      last_rev=$rev last_pub=$pub
    else
      drev=? dpub=?
    fi
    printf '%8s %9s %5s %5s %6s %12s %10s %10s\n' \
      "$((elapsed / 60)):$(printf '%02d' $((elapsed % 60)))" "$rss" "$fds" "$threads" "$cpu" \
      "$rev" "$drev" "$dpub"
    samples_t+=("$elapsed") samples_rss+=("$rss") samples_fd+=("$fds")
    last_t=$t last_ticks=$ticks
    next_sample=$((next_sample + sample))
  fi
  [ "$elapsed" -ge "$end_s" ] && break
  sleep 0.5
done

load=$(cut -d' ' -f1-3 /proc/loadavg)
cleanup
trap - EXIT

# Summary over the samples taken; the verdict looks at those from the end
# of the warm-up on (all of them when the run ended before it). Memory is
# flat when it grew less than the slack from there. Descriptors are flat
# when the second half of that span reaches no higher count than the first:
# the bus opens one more connection when a send nests inside another and
# keeps it for reuse, so the count may step up once, while a leak keeps
# climbing.
n=${#samples_rss[@]}
base=0
for ((i = 0; i < n; i++)); do
  if [ "${samples_t[$i]}" -ge "$settle" ]; then base=$i; break; fi
done
[ "${samples_t[$((n - 1))]}" -lt "$settle" ] && base=0
rss_max=0 fd_min=999999 fd_max=0 late_fd_min=999999 late_fd_max=0 late_rss_max=0
for ((i = 0; i < n; i++)); do
  r=${samples_rss[$i]} f=${samples_fd[$i]}
  [ "$r" -gt "$rss_max" ] && rss_max=$r
  [ "$f" -lt "$fd_min" ] && fd_min=$f
  [ "$f" -gt "$fd_max" ] && fd_max=$f
  if [ "$i" -ge "$base" ]; then
    [ "$r" -gt "$late_rss_max" ] && late_rss_max=$r
    [ "$f" -lt "$late_fd_min" ] && late_fd_min=$f
    [ "$f" -gt "$late_fd_max" ] && late_fd_max=$f
  fi
done
mid=$(((base + n + 1) / 2))
fd_early_max=0 fd_late_max=0
for ((i = base; i < n; i++)); do
  f=${samples_fd[$i]}
  if [ "$i" -lt "$mid" ]; then
    [ "$f" -gt "$fd_early_max" ] && fd_early_max=$f
  else
    [ "$f" -gt "$fd_late_max" ] && fd_late_max=$f
  fi
done
base_rss=${samples_rss[$base]}
last_rss=${samples_rss[$((n - 1))]}
growth=$((late_rss_max - base_rss))
log_size=$(du -sh "$run/prefix/drive_c/bncslogs" 2>/dev/null | cut -f1 || true)

echo "soak: summary over ${samples_t[$((n - 1))]} s, $n samples; load average at the end: $load"
echo "soak: RSS first $first_rss kB, last $last_rss kB, max $rss_max kB;" \
  "from ${samples_t[$base]} s on: $base_rss kB to max $late_rss_max kB (growth $growth kB)"
echo "soak: descriptors min $fd_min, max $fd_max; from ${samples_t[$base]} s on: min $late_fd_min," \
  "max $late_fd_max (first half $fd_early_max, second half $fd_late_max)"
[ -s "$run/fds.log" ] && echo "soak: descriptors that came or went: $run/fds.log"
echo "soak: revertives received $last_rev (published tally changes $last_pub);" \
  "daily log ${log_size:-none}"
if [ $died -eq 1 ]; then
  echo "soak: VERDICT: FAIL, the driver died"
  exit 1
fi
if [ $status -ne 0 ]; then
  echo "soak: VERDICT: NONE, the rig failed before the end"
  exit $status
fi
if [ "$growth" -le "$rss_slack" ] && [ "$fd_late_max" -le "$fd_early_max" ]; then
  echo "soak: VERDICT: FLAT, RSS grew $growth kB (bound $rss_slack kB) and descriptors" \
    "stayed within $late_fd_min-$late_fd_max after ${samples_t[$base]} s"
  exit 0
fi
echo "soak: VERDICT: GROWING, RSS grew $growth kB (bound $rss_slack kB), descriptors" \
  "$late_fd_min-$late_fd_max after ${samples_t[$base]} s (first half max $fd_early_max," \
  "second half max $fd_late_max)"
exit 4
