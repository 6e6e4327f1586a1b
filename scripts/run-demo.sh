#!/usr/bin/env bash
# Runs the demo from a build directory: the mixer simulator in demo mode, the
# CSI client stand-in and zelvanor for device 1, all three in a private
# prefix, bus and home under ./demo-run (never the user's real settings).
#
#   bash scripts/run-demo.sh <builddir>
#
# With a usable display the driver's window opens there. Without one the
# driver runs under Xvfb and a screenshot of its window is saved as
# demo-run/zelvanor.png after a few seconds. The stand-in's lines (what the
# driver publishes) are printed in both cases.
#
# Ctrl-C, closing the driver's window, or the end of ZV_DEMO_SECONDS (when
# set) ends all three programs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

if [ $# -lt 1 ] || [ ! -d "$1" ]; then
  echo "usage: $0 <builddir>" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
driver=$build/app/zelvanor
sim=$build/tools/mixer-sim
standin=$build/tools/csi-standin
for p in "$driver" "$sim" "$standin"; do
  [ -x "$p" ] || { echo "missing $p (build first: bash scripts/demo.sh)" >&2; exit 2; }
done

limit=${ZV_DEMO_SECONDS:-}
if [ -n "$limit" ] && ! [[ "$limit" =~ ^[0-9]+$ ]]; then
  echo "ZV_DEMO_SECONDS must be a whole number of seconds" >&2
  exit 2
fi
shot_after=${ZV_DEMO_SHOT_SECONDS:-5}
device=1

# A display is usable when an X client can talk to it; the X authority file
# is looked up before HOME is replaced below.
headless=1
if [ -n "${DISPLAY:-}" ] && command -v xdpyinfo >/dev/null && xdpyinfo >/dev/null 2>&1; then
  headless=0
  if [ -z "${XAUTHORITY:-}" ] && [ -f "$HOME/.Xauthority" ]; then
    export XAUTHORITY=$HOME/.Xauthority
  fi
fi

. scripts/lib/driverrun.sh  # the working folder is the checkout (above)
demo=$root/demo-run
private_run "$demo"

groups=()
cleanup() {
  trap - INT TERM EXIT
  end_groups
}
trap 'echo "demo: interrupted, ending all three programs"; cleanup; exit 130' INT
trap 'cleanup; exit 143' TERM
trap cleanup EXIT

# Each program runs in its own process group (setsid), so that ending the
# demo ends whatever the program started as well (xvfb-run's Xvfb).

# 1. The mixer simulator on a free port of 127.0.0.1.
setsid "$sim" --demo --local --port 0 >"$demo/mixer-sim.log" 2>&1 &
groups+=($!)
if ! wait_line "listening on port" 10 "$demo/mixer-sim.log"; then
  echo "the mixer simulator did not start:" >&2
  cat "$demo/mixer-sim.log" >&2
  exit 1
fi
port=$(sed -n 's/.*listening on port \([0-9]*\).*/\1/p' "$demo/mixer-sim.log" | head -n1)

# 2. The demo device's settings, where a fresh start looks for them: the
# config path c:\windows. M/E bank processing is on so that the sources the
# simulator cuts through its M/E banks go on air too; diagnostics show every
# slot update in the window.
printf '[zelvanor]\r\nIP_Address=127.0.0.1\r\nIP_Port=%s\r\nDebugMode=1\r\nLoggingMode=0\r\nCaptureMode=0\r\nEnableMEbanks=1\r\n' \
  "$port" >"$demo/prefix/drive_c/windows/DEV_001.INI"

# 3. The CSI client stand-in; what it receives goes to the terminal and to
# demo-run/csi-standin.log.
setsid bash -c 'exec "$0" --no-input 2>&1 | tee "$1"' "$standin" "$demo/csi-standin.log" &
groups+=($!)
if ! wait_line "^ready" 10 "$demo/csi-standin.log"; then
  echo "the CSI client stand-in did not start" >&2
  exit 1
fi

echo "demo: mixer simulator on 127.0.0.1:$port, CSI client stand-in on $ZELVANOR_BUS"

# 4. The driver.
if [ $headless -eq 0 ]; then
  echo "demo: zelvanor $device opens its window on $DISPLAY; close it or press Ctrl-C to end the demo"
  setsid "$driver" "$device" 2>"$demo/zelvanor.err" &
  groups+=($!)
  driver_group=$!
else
  echo "demo: no display, zelvanor $device runs under Xvfb; a screenshot goes to demo-run/zelvanor.png"
  echo "demo: press Ctrl-C to end the demo"
  # Under xvfb-run: the driver, and a screenshot of its window once it has
  # been showing the simulator's tally for a few seconds.
  setsid xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash -c '
    "$0" "$1" 2>"$2/zelvanor.err" &
    drv=$!
    (
      wid=$(timeout 30 xdotool search --sync --onlyvisible --name "^zelvanor : " 2>/dev/null | head -n1)
      if [ -n "$wid" ]; then
        sleep "$3"
        import -window "$wid" "$2/zelvanor.png" && echo "demo: screenshot saved as demo-run/zelvanor.png"
      else
        echo "demo: the driver window did not appear; see demo-run/zelvanor.err" >&2
      fi
    ) &
    wait $drv' "$driver" "$device" "$demo" "$shot_after" &
  groups+=($!)
  driver_group=$!
fi

start=$SECONDS
while kill -0 "$driver_group" 2>/dev/null; do
  if [ -n "$limit" ] && ((SECONDS - start >= limit)); then
    echo "demo: $limit seconds are up"
    break
  fi
  if ! kill -0 "${groups[0]}" 2>/dev/null; then
    echo "demo: the mixer simulator ended" >&2
    break
  fi
  sleep 0.5
done
kill -0 "$driver_group" 2>/dev/null || echo "demo: the driver ended"

cleanup
revertives=$(grep -c "IR 001 " "$demo/csi-standin.log" 2>/dev/null || true)
echo "demo: ended; the stand-in received ${revertives:-0} revertives of device $device (demo-run/csi-standin.log)"
