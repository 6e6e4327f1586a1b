#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the demo need,
# skipping those already present.
set -euo pipefail
pkgs=(build-essential cmake pkg-config libgtest-dev libgmock-dev libsqlite3-dev sqlite3
      libwxgtk3.2-dev xvfb xauth xdotool imagemagick x11-utils iproute2 procps python3 clang libclang-rt-14-dev
      nodejs npm)
# Node and npm run the TSL receiver of the end-to-end test. A Node installed
# otherwise (a package that brings its own npm and conflicts with Debian's)
# serves as well, and is left alone.
present() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed" && return 0
  case $1 in
    nodejs) command -v node >/dev/null ;;
    npm) command -v npm >/dev/null ;;
    *) return 1 ;;
  esac
}
missing=()
for p in "${pkgs[@]}"; do
  present "$p" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
