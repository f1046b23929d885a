#!/usr/bin/env bash
# Whole-process timing: decoding a 50 MB intent answer from bytes and printing
# it indented, by our driver and by `jq .` as the reference. Prints wall time,
# throughput, the ratio to jq and peak memory against the document's size.
#   bench/json_vs_jq.sh [BUILD_DIR] [BYTES]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
bytes=${2:-50000000}
cmake -S . -B "$build" >/dev/null
cmake --build "$build" --target json_driver -j "$(nproc)" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
doc="$work/answer.json"
"$build/bench/json_driver" --generate "$doc" "$bytes"
size=$(stat -c %s "$doc")

# Best of three runs: wall seconds and peak resident kilobytes.
measure() {
  local best_s="" best_kb=""
  for _ in 1 2 3; do
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" "$doc" >"$work/out" 2>/dev/null
    read -r s kb <"$work/time"
    if [ -z "$best_s" ] || awk "BEGIN{exit !($s < $best_s)}"; then best_s=$s; fi
    if [ -z "$best_kb" ] || [ "$kb" -lt "$best_kb" ]; then best_kb=$kb; fi
  done
  echo "$best_s $best_kb"
}

read -r ours_s ours_kb < <(measure "$build/bench/json_driver")
read -r jq_s jq_kb < <(measure jq .)

awk -v size="$size" -v os="$ours_s" -v ok="$ours_kb" -v js="$jq_s" -v jk="$jq_kb" 'BEGIN {
  mb = size / 1e6
  printf "document: %.1f MB\n", mb
  printf "%-8s %8s %10s %12s %10s\n", "", "wall s", "MB/s", "peak MB", "peak/doc"
  printf "%-8s %8.2f %10.1f %12.1f %10.2f\n", "ours", os, mb / os, ok * 1024 / 1e6, ok * 1024 / size
  printf "%-8s %8.2f %10.1f %12.1f %10.2f\n", "jq .", js, mb / js, jk * 1024 / 1e6, jk * 1024 / size
  printf "speed ratio (jq time / our time): %.1f\n", js / os
}'
