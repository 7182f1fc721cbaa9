#!/usr/bin/env bash
# The archive's quality figure: sismova-quality as a whole process beside a program that reads and
# decodes the same day files with libmseed and does nothing else (sismova-bench-libmseed-read), on
# a day of one station's three channels at 100 samples per second and on a month of one station,
# both archives written by sismova-convert in 512-byte big-endian Steim-2 records. Median wall
# time, processor time, page faults and peak memory of each (sismova-bench-process), and the ratio.
# Usage: bash bench/quality.sh BUILD_DIR [--rounds N] [--month-rate R]   (run by bench/run.sh)
#   --month-rate: the month's samples per second (default 100; 20 keeps its 2 GB of recorder
#   files and 1 GB of archive to a fifth)
set -euo pipefail

build="$1"
shift
rounds=11
month_rate=100
while (($#)); do
  case "$1" in
    --rounds) rounds="$2" && shift ;;
    --month-rate) month_rate="$2" && shift ;;
    *) echo "usage: bash bench/quality.sh BUILD_DIR [--rounds N] [--month-rate R]" >&2 && exit 2 ;;
  esac
  shift
done
convert="$build/cli/sismova-convert"
quality="$build/quality/sismova-quality"
bin="$build/bench"
work="$(mktemp -d "${TMPDIR:-/tmp}/sismova-quality-XXXXXX")"
trap 'rm -rf "$work"' EXIT

# archive NAME FILES SECONDS RATE: recorder files made and converted into an archive of 512-byte
# big-endian Steim-2 day files, then the recorder files removed.
archive() {
  "$bin/sismova-bench-make-day" "$work/$1-in" --files "$2" --seconds "$3" --rate "$4"
  mkdir "$work/$1"
  "$convert" --layout sds --record-length 512 --encoding steim2 --byte-order big --network XY \
    --channel HH "$work/$1-in" "$work/$1" >/dev/null
  rm -rf "$work/$1-in"
}
# compare NAME: both programs over the archive NAME, side by side.
compare() {
  echo "day files: $(find "$work/$1" -type f | wc -l)," \
    "$(du -s -m "$work/$1" | cut -f1) MB"
  "$bin/sismova-bench-process" --rounds "$rounds" \
    --label "sismova-quality" "$quality" "$work/$1" --metrics "$work/$1.csv" \
    --availability "$work/$1-availability.csv" \
    --label "sismova-quality --jobs 1" "$quality" --jobs 1 "$work/$1" --metrics "$work/$1-1.csv" \
    --label "libmseed read and decode" "$bin/sismova-bench-libmseed-read" "$work/$1"
  cmp "$work/$1.csv" "$work/$1-1.csv"  # the jobs change nothing
}

echo "== Archive quality: a day of one station, three channels at 100 samples per second"
archive day 144 600 100
compare day
rm -rf "$work/day"
echo
echo "== Archive quality: a month of one station, three channels at $month_rate samples per second"
archive month 720 3600 "$month_rate"
compare month
