#!/usr/bin/env bash
# Builds the benchmarks (Release, build/bench) and prints every performance figure: the Steim-1
# encoder against libmseed, a maximum-size file against a libmseed-based converter and against
# the I/O floor, the peak memory of converting that file, and the batch of 1,000 small files
# through sismova-convert. Usage: bash bench/run.sh [--no-batch]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/bench"
batch=1
[[ "${1:-}" == "--no-batch" ]] && batch=0

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSISMOVA_BENCH=ON -DSISMOVA_TESTS=OFF \
  >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

work="$(mktemp -d "${TMPDIR:-/tmp}/sismova-run-XXXXXX")"
trap 'rm -rf "$work"' EXIT

echo "== Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)"
echo
echo "== Encoder: one component of 1.2 million samples"
"$build/bench/sismova-bench-encoder" --benchmark_color=false
echo
echo "== Whole file: maximum size, warm workspace"
"$build/bench/sismova-bench-file" --benchmark_color=false
echo

echo "== Field tools: --plot and --verify on a maximum-size file"; "$build/bench/sismova-bench-field-tools" --benchmark_color=false; echo
echo "== Peak memory: one maximum-size file"
"$build/tools/sismova-make-samples" "$work/max" --max-size
mkdir -p "$work/out"
peak() {  # peak resident memory of a command, from /usr/bin/time when it is there
  if [[ -x /usr/bin/time ]]; then
    /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident/ {printf "%.1f MB\n", $2 / 1024}'
  else
    "$@"
  fi
}
echo "ConvertFile on one workspace (sismova-bench-memory): $(peak "$build/bench/sismova-bench-memory" \
  "$work/max/MAX00001.R01" "$work/out")"
convert="$build/cli/sismova-convert"
if [[ -x "$convert" ]]; then
  echo "sismova-convert --jobs 1: $(peak "$convert" --jobs 1 --network XY --channel HH \
    "$work/max" "$work/out")"
  echo "sismova-convert (default jobs): $(peak "$convert" --network XY --channel HH \
    "$work/max" "$work/out")"
fi

if [[ $batch == 1 && -x "$convert" ]]; then
  echo
  bash "$root/bench/batch.sh" "$build"
  echo && bash "$root/bench/archive.sh" "$build"
fi
