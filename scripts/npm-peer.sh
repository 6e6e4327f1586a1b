#!/usr/bin/env bash
# Installs the TSL UMD 5.0 receiver that the end-to-end test listens with
# (the npm package tsl-umd-v5, written by others: an independent judge of the
# driver's packets) into a cache outside the checkout. Does nothing when that
# version is there already; run by ctest as the set-up of the tests that
# need it (tests/e2e.cmake).
#
#   ZV_NPM_CACHE   the cache (default ~/.cache/zelvanor-npm)
set -euo pipefail
cache=${ZV_NPM_CACHE:-$HOME/.cache/zelvanor-npm}
package=tsl-umd-v5
version=1.0.7
manifest="$cache/node_modules/$package/package.json"
if [ -f "$manifest" ] && grep -q "\"version\": *\"$version\"" "$manifest"; then
  echo "$package $version is in $cache"
  exit 0
fi
for tool in node npm; do
  if ! command -v "$tool" >/dev/null; then
    echo "npm-peer: $tool is missing: bash scripts/install-deps.sh installs it" >&2
    exit 1
  fi
done
mkdir -p "$cache"
npm install --prefix "$cache" --no-audit --no-fund --no-save --loglevel=error "$package@$version"
echo "$package $version installed into $cache"
