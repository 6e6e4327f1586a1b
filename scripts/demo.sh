#!/usr/bin/env bash
# Installs what is missing, builds, and runs the demo: the mixer simulator in
# demo mode, the CSI client stand-in and zelvanor for device 1, all in a
# private prefix and bus under ./demo-run (never the user's real settings).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${ZV_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_TESTS=OFF -DZV_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
exec bash scripts/run-demo.sh "$build"
