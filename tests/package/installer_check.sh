#!/usr/bin/env bash
# The Windows installer and its uninstaller under Wine, run silently as an
# administrator's deployment runs them, in a folder of their own:
#
#   a fresh install        exits 0: the programs, README, licence, notices,
#                          the uninstaller and the Start-menu entries
#   over a running program exits 2 and changes no file, the uninstaller
#                          too: for the driver, and for the simulator, the
#                          last program the installer would replace
#   an upgrade             exits 0, replaces the programs, keeps the
#                          workstation's settings, slot data and logs
#   the uninstall          exits 0, the programs and the entries go, those
#                          files stay
#
# ZV_SETUP names the setup program (scripts/test.sh sets it); skipped
# without it. WINEPREFIX is the run's prefix, whose wineserver the test
# programs running beside share: only the programs started here are ever
# stopped. The driver's window needs a display (xvfb-run).
set -u

[ -n "${ZV_SETUP:-}" ] || { echo "ZV_SETUP is not set: no installer to check"; exit 77; }
# The setup program, the uninstaller and the programs are 64-bit: started
# through the 64-bit loader, each started process is the program itself.
. "$(dirname "$0")/../../scripts/lib/wine.sh"

fail() {
  echo "FAILED: $*"
  exit 1
}
# The one program this script started, by its own process id.
started=""
stop_program() {
  [ -n "$started" ] || return 0
  kill -KILL "$started" 2>/dev/null
  wait "$started" 2>/dev/null
  started=""
}
work=$(mktemp -d)
trap 'stop_program; rm -rf "$work"' EXIT

[ -f "$ZV_SETUP" ] || fail "no setup program at ZV_SETUP=$ZV_SETUP"
[ -n "${DISPLAY:-}" ] || fail "no display for the driver's window (run under xvfb-run)"

prefix=${WINEPREFIX:-$HOME/.wine}
dir='C:\zv-installer-check'
folder="$prefix/drive_c/zv-installer-check"
menu="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/zelvanor"
programs=(zelvanor.exe csi-standin.exe mixer-sim.exe)
packaged=("${programs[@]}" README.txt DEV_001.INI LICENSE.txt THIRD-PARTY-NOTICES.txt uninstall.exe)
entries=("zelvanor README.lnk" "Config folder.lnk" "Uninstall zelvanor.lnk")
marker="zv-installer-check: the copy installed before"

# Arguments: settings of the environment (NAME=value) for the setup program;
# the caller's CC_ROOT and CC_SYSTEM never reach it, only those given here.
run_setup() { env -u CC_ROOT -u CC_SYSTEM "$@" "$zv_wine64" "$ZV_SETUP" /S "/D=$dir" </dev/null >/dev/null 2>&1; }
# With _?= the uninstaller runs as itself, so its exit status is its own
# (without it, it hands over to a copy of itself and ends with 0 at once).
run_uninstall() { "$zv_wine64" "$dir\\uninstall.exe" /S "_?=$dir" </dev/null >/dev/null 2>&1; }
# Every file of the installation folder with its checksum.
snapshot() { (cd "$folder" && find . -type f -print0 | sort -z | xargs -0 sha256sum); }
# Whether a Start-menu entry leads to the path given (the link holds it as
# plain text).
entry_leads_to() { grep -a -q -F "$2" "$menu/$1"; }
# Whether a file of the workstation is still there as it was.
kept() { [ "$(snapshot | grep -F "  ./$1")" = "$(grep -F "  ./$1" <<<"$before")" ]; }

# Waits until the command given succeeds, at most 60 seconds, while the
# started program still runs.
wait_until() {
  local what=$1 i
  shift
  for ((i = 0; i < 600; i++)); do
    "$@" && return 0
    kill -0 "$started" 2>/dev/null || fail "$what: the program ended first"
    sleep 0.1
  done
  fail "$what: not within 60 seconds"
}
has_window() { xdotool search --pid "$started" >/dev/null 2>&1; }
says_listening() { grep -q "listening on port" "$work/out"; }

# Started from the installation folder, each program holds its file the way
# a running one does. The driver is given a device number it refuses: it
# holds its box up and touches nothing of the prefix's drive c: or the CSI
# stand-ins of the tests running beside.
start_program() {
  case $1 in
    zelvanor.exe)
      "$zv_wine64" "$dir\\zelvanor.exe" 0 </dev/null >"$work/out" 2>&1 &
      started=$!
      wait_until "zelvanor.exe showing its box" has_window ;;
    mixer-sim.exe)
      "$zv_wine64" "$dir\\mixer-sim.exe" --port 0 --local </dev/null >"$work/out" 2>&1 &
      started=$!
      wait_until "mixer-sim.exe listening" says_listening ;;
  esac
}

rm -rf "$folder"

# A fresh install; CC_ROOT and CC_SYSTEM make the workstation a Colledia
# system, whose config path the Start-menu entry names.
run_setup 'CC_ROOT=C:\cc' CC_SYSTEM=site
rc=$?
[ $rc -eq 0 ] || fail "fresh install: exit status $rc"
for f in "${packaged[@]}"; do
  [ -f "$folder/$f" ] || fail "fresh install: no $f"
done
for e in "${entries[@]}"; do
  [ -f "$menu/$e" ] || fail "fresh install: no Start-menu entry $e"
done
entry_leads_to "zelvanor README.lnk" "$dir\\README.txt" || fail "the README entry names no $dir\\README.txt"
entry_leads_to "Config folder.lnk" 'C:\cc\site\config\system' ||
  fail "the config folder entry names no C:\\cc\\site\\config\\system"
echo "fresh install: exit 0, ${#packaged[@]} files, ${#entries[@]} Start-menu entries"

# What the workstation keeps there (a config path may be the installation
# folder), and the installed programs marked: a PE file with bytes after its
# end still runs.
workstation=(DEV_012.INI dev_012.dat logs/20261214.LOG)
printf '[zelvanor]\r\nIP_Address=10.1.2.3\r\n' >"$folder/DEV_012.INI"
printf 'slot data' >"$folder/dev_012.dat"
mkdir -p "$folder/logs"
printf 'a day of log\r\n' >"$folder/logs/20261214.LOG"
for p in "${programs[@]}"; do
  printf '%s' "$marker" >>"$folder/$p"
done
before=$(snapshot)

for p in zelvanor.exe mixer-sim.exe; do
  start_program "$p"
  run_setup
  rc=$?
  [ $rc -eq 2 ] || fail "setup over a running $p: exit status $rc, not 2"
  [ "$(snapshot)" = "$before" ] || fail "setup over a running $p changed files: $(diff <(echo "$before") <(snapshot))"
  run_uninstall
  rc=$?
  [ $rc -eq 2 ] || fail "uninstall beside a running $p: exit status $rc, not 2"
  [ "$(snapshot)" = "$before" ] || fail "uninstall beside a running $p changed files: $(diff <(echo "$before") <(snapshot))"
  for e in "${entries[@]}"; do
    [ -f "$menu/$e" ] || fail "uninstall beside a running $p removed the entry $e"
  done
  stop_program
  echo "with $p running: setup and uninstall exit 2, every file unchanged"
done

# The upgrade, on a BNCS workstation: without its configuration files the
# config path is the Windows folder. Without /D= the installer finds the
# installation where it was put, not in its default folder.
env -u CC_ROOT -u CC_SYSTEM "$zv_wine64" "$ZV_SETUP" /S </dev/null >/dev/null 2>&1
rc=$?
[ $rc -eq 0 ] || fail "upgrade: exit status $rc"
for p in "${programs[@]}"; do
  ! grep -a -q -F "$marker" "$folder/$p" || fail "upgrade: $p not replaced"
done
for f in "${workstation[@]}"; do
  kept "$f" || fail "upgrade changed $f"
done
if [ ! -e "$prefix/drive_c/cvsystem.ini" ] && [ ! -e "$prefix/drive_c/bncs_config.ini" ]; then
  entry_leads_to "Config folder.lnk" 'C:\windows' || fail "the config folder entry names no C:\\windows"
fi
echo "upgrade: exit 0, programs replaced, the workstation's files kept"

run_uninstall
rc=$?
[ $rc -eq 0 ] || fail "uninstall: exit status $rc"
for f in "${packaged[@]}"; do
  # Started with _?=, the uninstaller cannot delete its own file.
  [ "$f" = uninstall.exe ] || [ ! -e "$folder/$f" ] || fail "uninstall left $f"
done
[ ! -e "$menu" ] || fail "uninstall left the Start-menu folder: $(ls "$menu")"
for f in "${workstation[@]}"; do
  kept "$f" || fail "uninstall changed $f"
done
echo "uninstall: exit 0, programs and Start-menu entries gone, the workstation's files kept"
rm -rf "$folder"
