#!/usr/bin/env bash
# Builds the benchmarks (Release, build/bench) and prints every performance figure: sismova-convert
# as a whole process on one maximum-size file beside the libmseed-based converter and the I/O
# floors (one write per output; one open per record) run as programs of their own (wall time, minor
# page faults, peak memory), a one-file run of a 10-minute file beside its conversion alone, the
# first touch of the workspace's memory, the Steim-1 and Steim-2 encoders against libmseed, a
# maximum-size file on a warm workspace, the batch of 1,000 small files, the archive layout and its
# record formats, sismova-quality beside libmseed reading the same archive, and the window's
# figures when bench/window.sh is there. With --before, the whole
# process tables and the batch also run another build's sismova-convert (an earlier commit's, say)
# side by side.
# Usage: bash bench/run.sh [--no-batch] [--rounds N] [--before PATH_TO_SISMOVA_CONVERT]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/bench"
batch=1
rounds=21
before=()
while (($#)); do
  case "$1" in
    --no-batch) batch=0 ;;
    --rounds) rounds="$2" && shift ;;
    --before) before=("$(realpath "$2")") && shift ;;
    *) echo "usage: bash bench/run.sh [--no-batch] [--rounds N] [--before SISMOVA_CONVERT]" >&2 &&
      exit 2 ;;
  esac
  shift
done

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSISMOVA_BENCH=ON -DSISMOVA_TESTS=OFF \
  >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

work="$(mktemp -d "${TMPDIR:-/tmp}/sismova-run-XXXXXX")"
trap 'rm -rf "$work"' EXIT
bin="$build/bench"
convert="$build/cli/sismova-convert"

echo "== Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)," \
  "$(awk '/MemTotal/ {printf "%.0f GB", $2 / 1048576}' /proc/meminfo)," \
  "transparent huge pages: $(cat /sys/kernel/mm/transparent_hugepage/enabled 2>/dev/null || echo none)"
echo

echo "== Whole process: one maximum-size file (10,800,128 bytes), as a user runs it"
"$build/tools/sismova-make-samples" "$work/max" --max-size
input="$work/max/MAX00001.R01"
mkdir -p "$work/ours" "$work/ours1" "$work/libmseed" "$work/floor" "$work/before"
"$convert" --network XY --channel HH "$work/max" "$work/ours" >/dev/null
# The floor writes as many records to as many files as sismova-convert wrote: with one write per
# output (what the machine allows), and with one open-append-close per record (the older pattern).
floor=()
for output in "$work"/ours/*/*.mseed; do
  name="${output#"$work/ours/"}"
  mkdir -p "$(dirname "$work/floor/$name")"
  floor+=("$work/floor/$name" $(($(stat -c %s "$output") / 4096)))
done
"$bin/sismova-bench-process" --rounds "$rounds" \
  --label "sismova-convert" "$convert" --network XY --channel HH "$work/max" "$work/ours" \
  --label "sismova-convert --jobs 1" "$convert" --jobs 1 --network XY --channel HH "$work/max" \
  "$work/ours1" \
  --label "libmseed-based converter" "$bin/sismova-bench-libmseed-convert" "$input" \
  "$work/libmseed" \
  --label "I/O floor" "$bin/sismova-bench-io-floor" "$input" "${floor[@]}" \
  --label "I/O floor, open per record" "$bin/sismova-bench-io-floor" --per-record "$input" \
  "${floor[@]}" \
  ${before:+--label "sismova-convert before" "${before[@]}" --network XY --channel HH "$work/max" \
    "$work/before"}
for output in "$work"/ours/*/*.mseed; do  # the two runs of sismova-convert agree
  cmp "$output" "$work/ours1/${output#"$work/ours/"}"
done
echo

echo "== Whole process: one 10-minute file at 100 samples per second"
"$build/tools/sismova-make-samples" "$work/short" --files 1 --seconds 600 --rate 100
mkdir -p "$work/short-out" "$work/short-one" "$work/short-before"
"$bin/sismova-bench-process" --rounds "$rounds" \
  --label "sismova-convert" "$convert" --network XY --channel HH "$work/short" "$work/short-out" \
  --label "sismova-convert --version" "$convert" --version \
  --label "an empty process (/bin/true)" /bin/true \
  ${before:+--label "sismova-convert before" "${before[@]}" --network XY --channel HH \
    "$work/short" "$work/short-before"}
"$bin/sismova-bench-memory" --repeat 200 "$work/short/F000000.R01" "$work/short-one" | head -n 1
echo

echo "== First touch of the workspace's memory"
"$bin/sismova-bench-first-touch"
echo
echo "== Encoder: one component of 1.2 million samples"
"$bin/sismova-bench-encoder" --benchmark_color=false
echo
echo "== Whole file: maximum size, warm workspace"
"$bin/sismova-bench-file" --benchmark_color=false

echo "== Field tools: --plot and --verify on a maximum-size file"; "$bin/sismova-bench-field-tools" --benchmark_color=false; echo
if [[ $batch == 1 ]]; then
  echo
  bash "$root/bench/batch.sh" "$build" "${before[@]}"
  echo && bash "$root/bench/archive.sh" "$build"
  echo && bash "$root/bench/archive_formats.sh" "$build"
  echo && bash "$root/bench/quality.sh" "$build"
fi
if [[ -f "$root/bench/window.sh" ]]; then
  echo
  bash "$root/bench/window.sh" "$build"
fi
