#!/usr/bin/env bash
# Cost per file as the tree grows: trees of 1,000, 10,000 and 100,000 ten-second recorder files
# at 1 sample per second (1,000 stations spread over 100 folders, each station's files following
# each other in time) converted with --jobs 1 into a fresh destination, in the day-of-year and
# the SDS layout. For each tree and layout it prints the median wall and processor time per file
# and the peak resident memory over the runs, with what that memory grows by per file from the
# smallest tree; then the SDS layout's processor time per file against the day-of-year layout's.
# Given another build's sismova-convert, it runs in turn with ours, and their outputs must agree.
# Usage: bash bench/scale.sh BUILD_DIR [BEFORE_SISMOVA_CONVERT]
#   SISMOVA_SCALE_FILES="1000 10000 100000" and SISMOVA_SCALE_ROUNDS=3 change the trees and runs.
set -euo pipefail

build="$1"
before="${2:-}"
sizes=(${SISMOVA_SCALE_FILES:-1000 10000 100000})
rounds=${SISMOVA_SCALE_ROUNDS:-3}
work="$(mktemp -d "${TMPDIR:-/tmp}/sismova-scale-XXXXXX")"
trap 'rm -rf "$work"' EXIT

make_tree() {  # make_tree FOLDER FILES: FILES/1000 files of each of 1,000 stations
  local folder="$1" per=$(($2 / 1000)) station
  for ((station = 0; station < 1000; station++)); do
    "$build/tools/sismova-make-samples" "$folder/d$((station % 100))/s$station" --files "$per" \
      --seconds 10 --rate 1 --station "$(printf 'S%04d' "$station")" >/dev/null
  done
}

# measure CONVERT LAYOUT TREE OUT: median wall and processor seconds and the largest peak KiB of
# ROUNDS runs into an emptied OUT, as "wall cpu peak"
measure() {
  local convert="$1" layout="$2" tree="$3" out="$4" round
  local walls=() cpus=() peak=0
  for ((round = 0; round < rounds; round++)); do
    rm -rf "$out" && mkdir -p "$out"
    sync
    /usr/bin/time -o "$work/time" -f "%e %U %S %M" "$convert" --jobs 1 --layout "$layout" \
      --network XY --channel HH "$tree" "$out" >/dev/null 2>"$work/stderr" ||
      { cat "$work/stderr" >&2 && return 1; }
    read -r wall user system kib <"$work/time"
    walls+=("$wall")
    cpus+=("$(awk -v u="$user" -v s="$system" 'BEGIN {print u + s}')")
    ((kib > peak)) && peak=$kib
  done
  printf '%s %s %s\n' "$(printf '%s\n' "${walls[@]}" | sort -g | sed -n "$((rounds / 2 + 1))p")" \
    "$(printf '%s\n' "${cpus[@]}" | sort -g | sed -n "$((rounds / 2 + 1))p")" "$peak"
}

echo "== Scale: trees of ten-second files at 1 sps, 1,000 stations in 100 folders, --jobs 1," \
  "medians of $rounds runs"
printf '%-9s %-16s %-8s %10s %10s %10s %12s\n' files build layout "wall ms/f" "cpu ms/f" \
  "peak MB" "KB/f growth"
builds=("ours:$build/cli/sismova-convert")
[[ -n $before ]] && builds+=("before:$before")
declare -A firstPeak firstFiles cpuPerFile
for files in "${sizes[@]}"; do
  tree="$work/tree$files"
  make_tree "$tree" "$files"
  for entry in "${builds[@]}"; do
    label="${entry%%:*}" convert="${entry#*:}"
    for layout in doy sds; do
      read -r wall cpu peak < <(measure "$convert" "$layout" "$tree" "$work/out-$label-$layout")
      key="$label-$layout"
      growth="-"
      if [[ -z ${firstPeak[$key]:-} ]]; then
        firstPeak[$key]=$peak firstFiles[$key]=$files
      else
        growth=$(awk -v p="$peak" -v q="${firstPeak[$key]}" -v f="$files" -v g="${firstFiles[$key]}" \
          'BEGIN {printf "%.3f", (p - q) / (f - g)}')
      fi
      cpuPerFile[$key]=$(awk -v c="$cpu" -v f="$files" 'BEGIN {print 1000 * c / f}')
      awk -v f="$files" -v b="$label" -v l="$layout" -v w="$wall" -v c="$cpu" -v p="$peak" \
        -v g="$growth" 'BEGIN {printf "%-9d %-16s %-8s %10.3f %10.3f %10.1f %12s\n", f, b,
          l, 1000 * w / f, 1000 * c / f, p / 1024, g}'
    done
    awk -v b="$label" -v s="${cpuPerFile[$label-sds]}" -v d="${cpuPerFile[$label-doy]}" \
      'BEGIN {printf "%-9s %-16s sds/doy processor time per file: %.2fx\n", "", b, s / d}'
  done
  if [[ -n $before ]]; then  # the same outputs from both builds
    diff -r "$work/out-ours-sds" "$work/out-before-sds" >/dev/null
    diff -r "$work/out-ours-doy" "$work/out-before-doy" >/dev/null
  fi
  rm -rf "$tree"
done
