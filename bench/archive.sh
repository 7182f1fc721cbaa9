#!/usr/bin/env bash
# The archive figure: a day of 144 recorder files of 10 minutes at 100 samples per second through
# sismova-convert, in the day-of-year layout and into an empty SDS archive (files per second, and
# their ratio), then again over the full archive, where there is nothing to add. Median of 5 runs
# each. Usage: bash bench/archive.sh BUILD_DIR   (run by bench/run.sh)
set -euo pipefail

build="$1"
convert="$build/cli/sismova-convert"
files=144
runs=5
work="$(mktemp -d "${TMPDIR:-/tmp}/sismova-archive-XXXXXX")"
trap 'rm -rf "$work"' EXIT

echo "== Archive layout: $files files of 10 minutes at 100 samples per second, one day"
"$build/bench/sismova-bench-make-day" "$work/in" --files "$files"
cat "$work"/in/* >/dev/null  # the input in the page cache for every run alike

seconds() {  # seconds FRESH ARGS...: one run of sismova-convert; FRESH=1 empties the output first
  local fresh="$1"
  shift
  [[ $fresh == 1 ]] && rm -rf "$work/out" && mkdir "$work/out"
  local start end
  start=$(date +%s.%N)
  "$convert" "$@" --network XY --channel HH "$work/in" "$work/out" >/dev/null
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN {print e - s}'
}
median() {  # median FRESH ARGS...: the median of $runs runs
  local fresh="$1"
  shift
  for _ in $(seq "$runs"); do seconds "$fresh" "$@"; done | sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'
}
show() {  # show LABEL SECONDS
  awk -v t="$2" -v n="$files" -v l="$1" \
    'BEGIN {printf "%-34s %7.1f files/s  (%.3f s)\n", l, n / t, t}'
}

doy1=$(median 1 --jobs 1)
show "day of year, --jobs 1" "$doy1"
doy=$(median 1)
show "day of year, --jobs $(nproc) (default)" "$doy"
sds=$(median 1 --layout sds --location 00)
show "SDS, empty archive" "$sds"
seconds 1 --layout sds --location 00 >/dev/null
again=$(median 0 --layout sds --location 00)
show "SDS, full archive (nothing to add)" "$again"
awk -v a="$doy1" -v b="$doy" -v s="$sds" -v r="$again" 'BEGIN {
  printf "SDS / day of year: %.2fx of --jobs 1, %.2fx of the default jobs\n", a / s, b / s
  printf "second SDS run / first: %.2fx as fast\n", s / r
}'
