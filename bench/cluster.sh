#!/usr/bin/env bash
# The cluster figure: one network's cards into an empty SDS archive by the Slurm array of
# scripts/cluster/submit.sh (one task per station, on a Slurm of our own on this machine, its
# report left out) and by one process with --jobs 2 and --jobs 1, side by side: wall seconds and
# MB/s of cards, medians of 3 runs, the three kinds in turn. Runs as root (it starts munged,
# slurmctld and slurmd, and stops them by their process ids).
# Usage: bash bench/cluster.sh BUILD_DIR [STATIONS [HOURS]]   (not part of bench/run.sh: it needs Slurm)
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(cd "$1" && pwd)
stations=${2:-8}
hours=${3:-12}
runs=3
convert=$build/cli/sismova-convert
work=$(mktemp -d "${TMPDIR:-/tmp}/sismova-cluster-bench-XXXXXX")

bash scripts/install-deps.sh cluster
source tests/cluster/slurm.sh
trap 'stop_slurm; rm -rf "$work"' EXIT
stop_packaged_daemons
start_slurm "$work/slurm"

codes=()
for ((s = 0; s < stations; s++)); do
  code=S$(printf '%03d' "$s")
  codes+=("$code")
  "$build/tools/sismova-make-samples" "$work/cards/$code" --station "$code" --files "$hours" \
    --seconds 3600 >/dev/null
  printf 'XY\t%s\t00\tHH\t%s\n' "$code" "$work/cards/$code" >>"$work/stations.tsv"
done
cat "$work"/cards/*/* >/dev/null # the cards in the page cache for every run alike
megabytes=$(du -sb "$work/cards" | awk '{ print $1 / 1e6 }')
echo "== Cluster: $stations stations of $hours hours at 100 samples per second," \
  "$megabytes MB of cards, $(nproc) CPUs"

once() { # once KIND: wall seconds of one run into an empty archive
  rm -rf "$work/archive"
  [[ $1 == array ]] && rm -rf "$work/run"
  mkdir "$work/archive"
  local started ended
  started=$(date +%s.%N)
  case "$1" in
    array)
      bash scripts/cluster/submit.sh --wait --run "$work/run" --convert "$convert" \
        --quality /bin/true "$work/stations.tsv" "$work/archive" >/dev/null
      ;;
    jobs2 | jobs1)
      "$convert" --layout sds --network XY --location 00 --channel HH --jobs "${1#jobs}" \
        "$work/cards" "$work/archive" >/dev/null
      ;;
  esac
  ended=$(date +%s.%N)
  awk -v a="$started" -v b="$ended" 'BEGIN { print b - a }'
}

for _ in $(seq "$runs"); do
  for kind in array jobs2 jobs1; do once "$kind" >>"$work/$kind.times"; done
done
for kind in array jobs2 jobs1; do
  wall=$(sort -g "$work/$kind.times" | sed -n "$(((runs + 1) / 2))p")
  case $kind in
    array) label="Slurm array, $stations tasks" ;;
    jobs2) label="one process, --jobs 2" ;;
    jobs1) label="one process, --jobs 1" ;;
  esac
  awk -v l="$label" -v w="$wall" -v mb="$megabytes" \
    'BEGIN { printf "%-30s %7.2f s wall %8.1f MB/s of cards\n", l, w, mb / w }'
done
# What one task spent converting, from the last array run's summary: the per-task figure the
# model in docs/cluster.md starts from.
awk -F'\t' 'NR > 1 && $1 != "report" { s += $10; b += $11 }
  END { printf "%-30s %7.2f s in tasks %8.1f MB/s of cards per task\n", "array tasks, summed", s, b / 1e6 / s }' \
  "$work/run/summary.tsv"
