#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/, one for each input that reaches the
# driver from outside) with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each for a bounded time on a copy of
# its seed corpus (fuzz/corpus/<target>/). Fails when any target finds a
# crash, a leak, a hang (no return within 10 s) or runs out of memory
# (2 GB), and prints the path of the input that does it.
#
#   ZV_FUZZ_SECONDS   seconds per target (default 20)
#   ZV_FUZZ_BUILD_DIR build folder (default build-fuzz)
#   ZV_JOBS           parallel build jobs (default 2)
# Arguments name the targets to run (default all), e.g. `fuzz.sh ini iac`.
#
# Reproduce a finding with the target and the input:
#   build-fuzz/fuzz/fuzz_<target> <input>
# A run's new inputs stay in <build>/fuzz-run/<target>/corpus; copy those
# worth keeping into fuzz/corpus/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${ZV_FUZZ_SECONDS:-20}
build=${ZV_FUZZ_BUILD_DIR:-build-fuzz}
jobs=${ZV_JOBS:-2}

for tool in clang clang++; do
  if ! command -v "$tool" >/dev/null; then
    echo "fuzz.sh: $tool not found (scripts/install-deps.sh installs clang and libclang-rt-14-dev)" >&2
    exit 2
  fi
done

CC=clang CXX=clang++ cmake -S . -B "$build" -DZV_FUZZ=ON -DZV_GUI=OFF -DZV_TESTS=OFF \
  -DZV_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz -j"$jobs"

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for dir in fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

# Leak detection on whatever the calling shell says, and full reports.
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

run="$root/$build/fuzz-run"
failed=()
summary=()
start=$(date +%s)
for target in "${targets[@]}"; do
  exe="$root/$build/fuzz/fuzz_$target"
  if [ ! -x "$exe" ] || [ ! -d "fuzz/corpus/$target" ]; then
    echo "fuzz.sh: no target $target (fuzz/$target.cpp and fuzz/corpus/$target/)" >&2
    exit 2
  fi
  work="$run/$target"
  rm -rf "$work"
  mkdir -p "$work/corpus"
  # The targets write their files on every input: in memory where /dev/shm
  # allows it, the disk's syncs would slow them down a hundredfold.
  if [ -w /dev/shm ]; then tmp=$(mktemp -d /dev/shm/zv-fuzz-run.XXXXXX); else tmp=$(mktemp -d); fi
  cp -a "fuzz/corpus/$target/." "$work/corpus/"
  echo "== fuzz_$target for ${seconds}s"
  rc=0
  # Standard output (trace lines) is closed; libFuzzer reports on standard
  # error. The targets make their temporary roots below TMPDIR.
  (cd "$work" && TMPDIR="$tmp" "$exe" -max_total_time="$seconds" -timeout=10 \
     -rss_limit_mb=2048 -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="$work/" \
     corpus >"$work/log" 2>&1) || rc=$?
  stats=$(awk '/^stat::number_of_executed_units/ {n=$2} /^stat::average_exec_per_sec/ {s=$2}
               /DONE|INITED|pulse|NEW|REDUCE/ {for (i = 1; i <= NF; ++i) if ($i == "cov:") c=$(i+1)}
               END {printf "%s runs, %s/s, cov %s", n, s, c}' "$work/log")
  findings=$(find "$work" -maxdepth 1 -type f \
               \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | sort)
  if [ "$rc" -ne 0 ] || [ -n "$findings" ]; then
    grep -E '^(==[0-9]+==|SUMMARY|    #[0-9]+ )' "$work/log" | head -40 || true
    echo "fuzz_$target FAILED (exit $rc); log: $work/log"
    for f in $findings; do echo "  reproducer: $f (replay: $exe $f)"; done
    failed+=("$target")
    summary+=("fuzz_$target: FAILED ($stats)")
  else
    summary+=("fuzz_$target: ok ($stats)")
  fi
  rm -rf "$tmp"
done

echo "== fuzzing: $(( $(date +%s) - start ))s"
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz.sh: findings in: ${failed[*]}" >&2
  exit 1
fi
