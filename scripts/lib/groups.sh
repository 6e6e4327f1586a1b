# Sourced by the scripts that run the driver, the stand-in and the simulator
# together (run-demo.sh, soak.sh). Each program runs in its own process group
# (setsid), recorded in the array `groups`, so that ending the run also ends
# whatever a program started (xvfb-run's Xvfb).

# Ends every recorded group: TERM, up to 5 s to go, then KILL.
end_groups() {
  local g _ alive
  for g in "${groups[@]}"; do kill -TERM -- "-$g" 2>/dev/null || true; done
  for _ in $(seq 1 25); do
    alive=0
    for g in "${groups[@]}"; do kill -0 -- "-$g" 2>/dev/null && alive=1; done
    [ $alive -eq 0 ] && break
    sleep 0.2
  done
  for g in "${groups[@]}"; do kill -KILL -- "-$g" 2>/dev/null || true; done
  wait 2>/dev/null || true
}

# Waits up to $2 seconds for a line matching $1 in file $3.
wait_line() {
  local pattern=$1 seconds=$2 file=$3 i
  for ((i = 0; i < seconds * 10; i++)); do
    grep -q -- "$pattern" "$file" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
