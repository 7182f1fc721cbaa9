#!/usr/bin/env bash
# The archive figure: a day of 144 recorder files of 10 minutes at 100 samples per second through
# sismova-convert, in the day-of-year layout and into an empty SDS archive, then again over the
# full archive, where there is nothing to add. Files per second of wall time and of processor time
# (user + system: steadier on a machine that others keep busy), medians of 11 runs each, the four
# kinds in turn.
# Usage: bash bench/archive.sh BUILD_DIR   (run by bench/run.sh)
set -euo pipefail

build="$1"
convert="$build/cli/sismova-convert"
files=144
runs=11
work="$(mktemp -d "${TMPDIR:-/tmp}/sismova-archive-XXXXXX")"
trap 'rm -rf "$work"' EXIT

echo "== Archive layout: $files files of 10 minutes at 100 samples per second, one day"
"$build/bench/sismova-bench-make-day" "$work/in" --files "$files"
cat "$work"/in/* >/dev/null  # the input in the page cache for every run alike

once() {  # once FRESH ARGS...: "wall cpu" seconds of one run; FRESH=1 empties the output first
  local fresh="$1"
  shift
  [[ $fresh == 1 ]] && rm -rf "$work/out" && mkdir "$work/out"
  local TIMEFORMAT='%R %U %S'
  { time "$convert" "$@" --network XY --channel HH "$work/in" "$work/out" >/dev/null; } 2>&1 |
    awk '{print $1, $2 + $3}'
}
median() {  # median FILE: "wall cpu", each the median of the lines of FILE
  echo "$(cut -d' ' -f1 "$1" | sort -g | sed -n "$(((runs + 1) / 2))p")" \
    "$(cut -d' ' -f2 "$1" | sort -g | sed -n "$(((runs + 1) / 2))p")"
}
show() {  # show LABEL "WALL CPU"
  echo "$2" | awk -v n="$files" -v l="$1" \
    '{printf "%-34s %7.1f files/s wall (%.3f s), %7.1f files/s processor (%.3f s)\n", l, n / $1, $1, n / $2, $2}'
}

# The four runs in turn, round after round, so that whatever else the machine does falls on each
# alike.
for _ in $(seq "$runs"); do
  once 1 --jobs 1 >>"$work/doy1"
  once 1 >>"$work/doy"
  once 1 --layout sds --location 00 >>"$work/sds"
  once 0 --layout sds --location 00 >>"$work/again"
done
doy1=$(median "$work/doy1")
show "day of year, --jobs 1" "$doy1"
doy=$(median "$work/doy")
show "day of year, --jobs $(nproc) (default)" "$doy"
sds=$(median "$work/sds")
show "SDS, empty archive" "$sds"
again=$(median "$work/again")
show "SDS, full archive (nothing to add)" "$again"
echo "$doy1 $doy $sds $again" | awk '{
  printf "SDS / day of year, wall: %.2fx of --jobs 1, %.2fx of the default jobs\n", $1 / $5, $3 / $5
  printf "second SDS run / first: %.2fx as fast (wall), %.2fx (processor)\n", $5 / $7, $6 / $8
}'
