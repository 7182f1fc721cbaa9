#!/usr/bin/env bash
# The cost of --metrics: the same batch with and without it, in turn, whole processes, processor
# time (user + system) and wall time, medians. Two batches: a day of 144 recorder files of 10
# minutes at 100 samples per second, and a year of one-hour files (8,760 of them) at RATE samples
# per second (default 10, 2.8 GB of recorder files; 100 would be 28 GB).
# Usage: bash bench/metrics.sh BUILD_DIR [RATE]
set -euo pipefail

build="$1"
rate="${2:-10}"
convert="$build/cli/sismova-convert"
make_samples="$build/tools/sismova-make-samples"
work="$(mktemp -d "${TMPDIR:-/tmp}/sismova-metrics-XXXXXX")"
trap 'rm -rf "$work"' EXIT

once() {  # once SOURCE ARGS...: "wall cpu" seconds of one run into an empty destination
  local source="$1"
  shift
  rm -rf "$work/out" && mkdir "$work/out"
  local TIMEFORMAT='%R %U %S'
  { time "$convert" "$@" --network XY --channel HH "$source" "$work/out" >/dev/null 2>&1; } 2>&1 |
    awk '{print $1, $2 + $3}'
}
median() {  # median FILE COLUMN
  local n
  n=$(wc -l <"$1")
  cut -d' ' -f"$2" "$1" | sort -g | sed -n "$(((n + 1) / 2))p"
}
compare() {  # compare LABEL SOURCE RUNS ARGS...
  local label="$1" source="$2" runs="$3"
  shift 3
  : >"$work/without"
  : >"$work/with"
  for _ in $(seq "$runs"); do
    once "$source" "$@" >>"$work/without"
    once "$source" "$@" --metrics "$work/metrics.csv" >>"$work/with"
  done
  local w0 w1 c0 c1
  w0=$(median "$work/without" 1) w1=$(median "$work/with" 1)
  c0=$(median "$work/without" 2) c1=$(median "$work/with" 2)
  echo "$label $c0 $c1 $w0 $w1" | awk '{
    printf "%-44s processor %.3f -> %.3f s (+%.0f %%), wall %.3f -> %.3f s\n", $1, $2, $3,
      100 * ($3 / $2 - 1), $4, $5 }'
}

echo "== --metrics: a day of 144 files of 10 minutes at 100 samples per second"
"$make_samples" "$work/day" --files 144 >/dev/null
cat "$work"/day/* >/dev/null
compare "day-of-year,--jobs-1" "$work/day" 11 --jobs 1
compare "day-of-year,default-jobs" "$work/day" 11
compare "sds,default-jobs" "$work/day" 11 --layout sds

echo "== --metrics: a year of 8,760 one-hour files at $rate samples per second"
"$make_samples" "$work/year" --files 8760 --seconds 3600 --rate "$rate" >/dev/null
compare "day-of-year,--jobs-1" "$work/year" 3 --jobs 1
compare "sds,default-jobs" "$work/year" 3 --layout sds
