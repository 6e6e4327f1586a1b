#!/usr/bin/env bash
# Fails when a source file includes a header of a folder above its own.
#
# The layers, from the bottom. A file may include headers of its own folder
# and of the layers below it; folders that share a layer (joined by commas)
# stay out of each other's way as well. A file belongs to the layer of the
# first folder of its path (tools/mixer-sim/main.cpp is in tools/).
LAYERS=(
  platform
  support
  storage
  mixer,bncs,tsl
  engine
  driver
  app,tools
  tests
  bench,fuzz
)
# Library functions that the driver never calls live in a sub-folder of this
# name of their layer (support/extra/, bncs/extra/), a library of their own.
# The driver's libraries never include them; those folders themselves, tools
# and everything on the top layer may.
OFF_PATH=extra
DRIVER_FOLDERS=(platform support storage mixer bncs tsl engine driver app)
#
#   scripts/check-layers.sh [ROOT]   ROOT: the checkout (default: this one)
set -euo pipefail
root=${1:-"$(cd "$(dirname "$0")/.." && pwd)"}
cd "$root"

declare -A rank
n=0
for layer in "${LAYERS[@]}"; do
  IFS=, read -r -a folders <<<"$layer"
  for f in "${folders[@]}"; do rank[$f]=$n; done
  n=$((n + 1))
done
declare -A driver
for f in "${DRIVER_FOLDERS[@]}"; do driver[$f]=1; done

bad=0
report() {
  echo "check-layers: $1" >&2
  bad=$((bad + 1))
}

existing=()
for f in "${!rank[@]}"; do [ -d "$f" ] && existing+=("$f"); done
while IFS= read -r -d '' file; do
  own=${file%%/*}
  lineno=0
  while IFS= read -r line; do
    lineno=$((lineno + 1))
    [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]] || continue
    inc=${BASH_REMATCH[1]}
    target=${inc%%/*}
    [ "$target" != "$inc" ] || continue # a header beside the file
    [ -n "${rank[$target]+x}" ] || continue # not one of ours (wx/...)
    where="$file:$lineno: includes \"$inc\""
    if [ "$target" != "$own" ]; then
      if [ "${rank[$target]}" -gt "${rank[$own]}" ]; then
        report "$where: $target/ is above $own/"
      elif [ "${rank[$target]}" -eq "${rank[$own]}" ]; then
        report "$where: $target/ and $own/ share a layer and do not call each other"
      fi
    fi
    if [[ $inc == */$OFF_PATH/* && -n "${driver[$own]+x}" && $file != */$OFF_PATH/* ]]; then
      report "$where: $OFF_PATH/ is off the driver's path"
    fi
  done <"$file"
done < <(find "${existing[@]}" -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print0 |
  sort -z)

if [ "$bad" -gt 0 ]; then
  echo "check-layers: $bad include(s) against the layer order (${LAYERS[*]})" >&2
  exit 1
fi
echo "check-layers: every include keeps to the layer order"
