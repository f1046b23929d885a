#!/usr/bin/env bash
# Whole-process benchmark of brivet-zendral against curl (and curl | jq), side
# by side against the same loopback server:
#   config get                        against  curl -s URL/config
#   intents get, 1 MB and 50 MB answer against  curl -s URL/intents/ID | jq .
# Wall time (hyperfine medians), peak resident memory (/usr/bin/time %M) and
# instruction counts (callgrind) for the small answer; then a table of ratios.
#
#   bench/whole_process.sh [BUILD_DIR]      (default: build)
#   RUNS=N     hyperfine runs for the small commands (default 200)
#   BIG_RUNS=N hyperfine runs for the 50 MB commands (default 10)
#
# The answers come from bench/static_server, a small C++ server that sends a
# prepared file with Content-Length: a Python server would dominate and blur
# the timings of a 50 MB answer. The configuration answer it serves is the
# one the stand-in service gives, fetched from it first.
#
# The build is the project's default (RelWithDebInfo: -O2 -g), which keeps
# symbols for callgrind's report of where start-up instructions go.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
runs=${RUNS:-200}
big_runs=${BIG_RUNS:-10}

for tool in hyperfine valgrind callgrind_annotate jq curl python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || {
    echo "missing $tool: run scripts/setup" >&2
    exit 1
  }
done

cmake -S . -B "$build" >/dev/null
cmake --build "$build" --target brivet-zendral json_driver static_server -j "$(nproc)" >/dev/null
ours=$(realpath "$build/brivet-zendral")

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Starts a server that prints "listening on URL"; sets $url.
start_server() {
  local out=$1
  shift
  "$@" >"$out" 2>"$out.err" &
  pids+=($!)
  for _ in $(seq 100); do
    if grep -q '^listening on ' "$out"; then
      url=$(sed -n 's/^listening on //p' "$out")
      return 0
    fi
    sleep 0.05
  done
  echo "server did not start: $*" >&2
  cat "$out.err" >&2
  exit 1
}

# The headers every request of the program carries; curl sends them too, so
# that both clients make the same request (the stand-in refuses any other).
curl_headers=(-H 'api-version: 0.4.1' -H 'Accept: application/json')

echo "== preparing answers"
start_server "$work/standin.out" python3 tests/standin/zendral_standin.py --port 0 --max-seconds 60
curl -sf "${curl_headers[@]}" "$url/config" >"$work/config.json"
# The program against the stand-in itself: the same answer as curl's, indented.
if ! diff <("$ours" "$url" config get 2>&1) <(jq . "$work/config.json") >"$work/diff"; then
  echo "config get against the stand-in differs from the expected output:" >&2
  head -20 "$work/diff" >&2
  exit 1
fi
"$build/bench/json_driver" --generate "$work/m1.json" 1000000
"$build/bench/json_driver" --generate "$work/m50.json" 50000000
size_config=$(stat -c %s "$work/config.json")
size_m1=$(stat -c %s "$work/m1.json")
size_m50=$(stat -c %s "$work/m50.json")
echo "answers: config $size_config B, intent $size_m1 B, intent $size_m50 B"

start_server "$work/static.out" "$build/bench/static_server" --max-seconds 3600 \
  "/config=$work/config.json" "/intents/m1=$work/m1.json" "/intents/m50=$work/m50.json"

# Our answer must hold the same JSON value as the served one before its time
# means anything. Byte for byte it differs from jq's: the free-form objects
# come out with sorted keys and numbers in their shortest round-trip form.
for id in m1 m50; do
  "$ours" "$url" intents get --intent-id "$id" >"$work/ours.out"
  if ! cmp -s <(jq -S -c . "$work/ours.out") <(jq -S -c . "$work/$id.json"); then
    echo "intents get $id: the printed answer is not the served JSON value" >&2
    exit 1
  fi
done
rm -f "$work/ours.out"

uptime_before=$(uptime)
echo "== load before: $uptime_before"

ours_config="$ours $url config get"
curl_config="curl -s -H 'api-version: 0.4.1' -H 'Accept: application/json' $url/config"
ours_intent() { echo "$ours $url intents get --intent-id $1"; }
curl_intent() {
  echo "curl -s -H 'api-version: 0.4.1' -H 'Accept: application/json' $url/intents/$1 | jq ."
}

echo "== wall time (hyperfine)"
# Times NAME in ROUNDS rounds of RUNS runs per command, the two commands
# taking turns to go first, so that a machine whose load drifts during the
# run weighs on both alike. Extra hyperfine flags go before the commands.
#   compare NAME ROUNDS RUNS WARMUP [FLAGS...] -- LABEL_A CMD_A LABEL_B CMD_B
# The output goes through a pipe, as it would in use; /dev/null lets a program skip work.
compare() {
  local name=$1 rounds=$2 per_round=$3 warmup=$4
  shift 4
  local flags=()
  while [ "$1" != -- ]; do
    flags+=("$1")
    shift
  done
  shift
  for round in $(seq "$rounds"); do
    local order=(-n "$1" "$2" -n "$3" "$4")
    ((round % 2)) || order=(-n "$3" "$4" -n "$1" "$2")
    hyperfine "${flags[@]}" --style none --output=pipe --warmup "$warmup" --runs "$per_round" \
      --export-json "$work/times.$name.$round.json" "${order[@]}" | { grep -v '^ *$' || true; }
  done
  jq -s '[.[].results[]] | group_by(.command) | map({command: .[0].command,
           times: ([.[].times[]] | sort)}) | map(.median = .times[(.times | length) / 2 | floor]
           | .min = .times[0])' "$work/times.$name".*.json >"$work/times.$name.json"
  jq -r --arg name "$name" '.[] | "\($name) \(.command): median \(.median * 1e5 | round / 100) ms, " +
    "min \(.min * 1e5 | round / 100) ms, \(.times | length) runs"' "$work/times.$name.json"
}
compare config 10 "$((runs / 10))" 5 -N -- ours "$ours_config" curl "$curl_config"
# A pipeline needs a shell; hyperfine subtracts the shell's own start-up.
compare m1 4 "$((runs / 16))" 2 -- ours "$(ours_intent m1)" curl-jq "$(curl_intent m1)"
compare m50 2 "$((big_runs / 2))" 1 -- ours "$(ours_intent m50)" curl-jq "$(curl_intent m50)"
# The bare transfer, what no client can beat: curl saving the body nowhere.
compare m50bare 2 "$((big_runs / 2))" 1 -N -- ours "$(ours_intent m50)" curl-o \
  "curl -s -o /dev/null -H 'api-version: 0.4.1' -H 'Accept: application/json' $url/intents/m50"

# Median (or min) seconds of command LABEL in the merged times of NAME.
median() { jq -r --arg c "$2" '.[] | select(.command == $c) | .median' "$work/times.$1.json"; }
minimum() { jq -r --arg c "$2" '.[] | select(.command == $c) | .min' "$work/times.$1.json"; }

echo "== peak memory (/usr/bin/time -f %M, smallest of 5 runs, KiB)"
# For the pipeline the shell's children are waited for, so %M is its largest process.
peak() {
  local best=""
  for _ in 1 2 3 4 5; do
    if ! /usr/bin/time -f %M -o "$work/time" bash -o pipefail -c "$1" >/dev/null; then
      echo "failed: $1" >&2
      exit 1
    fi
    local kb
    kb=$(tail -1 "$work/time")
    if [ -z "$best" ] || [ "$kb" -lt "$best" ]; then best=$kb; fi
  done
  echo "$best"
}
peak_ours_config=$(peak "$ours_config")
peak_curl_config=$(peak "$curl_config")
peak_ours_m1=$(peak "$(ours_intent m1)")
peak_ref_m1=$(peak "$(curl_intent m1)")
peak_ours_m50=$(peak "$(ours_intent m50)")
peak_ref_m50=$(peak "$(curl_intent m50)")
printf '%-22s %10s %10s\n' "" ours reference
printf '%-22s %10s %10s\n' "config get" "$peak_ours_config" "$peak_curl_config"
printf '%-22s %10s %10s\n' "intents get 1 MB" "$peak_ours_m1" "$peak_ref_m1"
printf '%-22s %10s %10s\n' "intents get 50 MB" "$peak_ours_m50" "$peak_ref_m50"

echo "== instructions (callgrind)"
# Instructions of one run of a command; the profile goes to FILE.
instructions() {
  if ! valgrind --tool=callgrind --callgrind-out-file="$1" "${@:2}" >/dev/null 2>"$1.log"; then
    echo "failed under callgrind: ${*:2}" >&2
    exit 1
  fi
  sed -n 's/.*Collected : //p' "$1.log"
}
ir_ours_config=$(instructions "$work/cg.ours" "$ours" "$url" config get)
ir_curl_config=$(instructions "$work/cg.curl" curl -s "${curl_headers[@]}" "$url/config")
echo "config get: ours $ir_ours_config, curl $ir_curl_config"
# Where our own start-up goes: the functions of our binary, inclusive, largest first.
echo "-- our program's own functions (inclusive instructions, top 15):"
callgrind_annotate --inclusive=yes --threshold=100 "$work/cg.ours" 2>/dev/null |
  grep -F "[$ours]" | head -15 || true
echo "-- by shared object (exclusive instructions):"
callgrind_annotate --threshold=100 "$work/cg.ours" 2>/dev/null |
  awk '/^ *[0-9,]+ .*\[.*\]$/ {
         n = $1; gsub(",", "", n); obj = $0; sub(/.*\[/, "", obj); sub(/\]$/, "", obj)
         sum[obj] += n
       }
       END { for (o in sum) printf "%14d  %s\n", sum[o], o }' | sort -rn | head -12

uptime_after=$(uptime)
echo "== load after: $uptime_after"

echo
echo "== summary (ratios ours / reference)"
awk -v oc="$(median config ours)" -v cc="$(median config curl)" \
  -v ocm="$(minimum config ours)" -v ccm="$(minimum config curl)" \
  -v o1="$(median m1 ours)" -v r1="$(median m1 curl-jq)" \
  -v o50="$(median m50 ours)" -v r50="$(median m50 curl-jq)" \
  -v ob50="$(median m50bare ours)" -v b50="$(median m50bare curl-o)" \
  -v io="$ir_ours_config" -v ic="$ir_curl_config" \
  -v pc="$peak_ours_config" -v pcc="$peak_curl_config" \
  -v p1="$peak_ours_m1" -v pr1="$peak_ref_m1" -v p50="$peak_ours_m50" -v pr50="$peak_ref_m50" \
  -v s1="$size_m1" -v s50="$size_m50" '
  function row(name, a, b, ratio, goal, met) {
    printf "%-32s %10.2f %10.2f %8.3f  %-10s %s\n", name, a, b, ratio, goal, met
  }
  function verdict(ok) { return ok ? "met" : "NOT met" }
  BEGIN {
  printf "%-32s %10s %10s %8s  %-10s %s\n", "", "ours", "reference", "ratio", "goal", ""
  row("config get, median ms", oc * 1e3, cc * 1e3, oc / cc, "<= 1.05", verdict(oc / cc <= 1.05))
  row("config get, fastest run ms", ocm * 1e3, ccm * 1e3, ocm / ccm, "", "")
  row("config get, instructions M", io / 1e6, ic / 1e6, io / ic, "<= 1.05", verdict(io / ic <= 1.05))
  row("intents get 1 MB, median ms", o1 * 1e3, r1 * 1e3, o1 / r1, "", "")
  row("intents get 50 MB, median ms", o50 * 1e3, r50 * 1e3, o50 / r50, "<= 0.0667", verdict(o50 / r50 <= 1 / 15))
  row("intents get 50 MB vs curl -o, ms", ob50 * 1e3, b50 * 1e3, ob50 / b50, "", "")
  row("config get, peak MB", pc * 1024 / 1e6, pcc * 1024 / 1e6, pc / pcc, "", "")
  row("intents get 1 MB, peak MB", p1 * 1024 / 1e6, pr1 * 1024 / 1e6, p1 / pr1, "", "")
  row("intents get 50 MB, peak MB", p50 * 1024 / 1e6, pr50 * 1024 / 1e6, p50 / pr50, "", "")
  printf "speed-up, reference / ours: 1 MB %.1f, 50 MB %.1f (goal for 50 MB: >= 15, %s)\n",
    r1 / o1, r50 / o50, verdict(r50 / o50 >= 15)
  printf "peak memory / answer size: ours 1 MB %.2f, 50 MB %.2f (goal: <= 2.5, %s); reference 1 MB %.2f, 50 MB %.2f\n",
    p1 * 1024 / s1, p50 * 1024 / s50, verdict(p50 * 1024 / s50 <= 2.5), pr1 * 1024 / s1, pr50 * 1024 / s50
}'
