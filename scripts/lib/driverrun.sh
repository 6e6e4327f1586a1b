# Sourced by the scripts that run the driver, the stand-in and the simulator
# together (run-demo.sh, soak.sh). Each program runs in its own process group
# (setsid), recorded in the array `groups`, so that ending the run also ends
# whatever a program started (xvfb-run's Xvfb).

# Makes $1 (emptied first) a private installation for the programs started
# from here: its own prefix (drive c:), bus and home, so that the user's own
# settings are never touched. A BNCS installation with its defaults: no
# Colledia variables, so the config path is the Windows directory, c:\windows.
private_run() {
  local dir=$1
  rm -rf "$dir"
  mkdir -p "$dir/prefix/drive_c/windows" "$dir/bus" "$dir/home"
  chmod 700 "$dir/bus"
  export ZELVANOR_PREFIX=$dir/prefix
  export ZELVANOR_BUS=$dir/bus
  export HOME=$dir/home
  export XDG_CONFIG_HOME=$dir/home/.config
  export XDG_CACHE_HOME=$dir/home/.cache
  export XDG_DATA_HOME=$dir/home/.local/share
  unset CC_ROOT CC_SYSTEM
}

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
