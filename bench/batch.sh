#!/usr/bin/env bash
# The batch figure: 1,000 recorder files of 10 minutes at 100 samples per second through
# sismova-convert, one file after the other (--jobs 1) and on every core (the default), in files
# per second; and the time per file beyond the conversion itself, against ConvertFile alone on
# one of those files in a loop (sismova-bench-memory --repeat). Given another build's
# sismova-convert, its --jobs 1 batch runs in turn with ours as whole processes, five times each.
# Usage: bash bench/batch.sh BUILD_DIR [BEFORE_SISMOVA_CONVERT]   (run by bench/run.sh)
set -euo pipefail

build="$1"
before="${2:-}"
files=${SISMOVA_BATCH_FILES:-1000}
work="$(mktemp -d "${TMPDIR:-/tmp}/sismova-batch-XXXXXX")"
trap 'rm -rf "$work"' EXIT

echo "== Batch: $files files of 10 minutes at 100 samples per second"
"$build/tools/sismova-make-samples" "$work/in" --files "$files" --seconds 600 --rate 100
cat "$work"/in/* >/dev/null  # the input in the page cache for every run alike

run() {  # run LABEL CONVERT ARGS...: converts the batch afresh and prints files per second
  local label="$1" convert="$2"
  shift 2
  rm -rf "$work/out" && mkdir "$work/out"
  local start end
  start=$(date +%s.%N)
  "$convert" "$@" --network XY --channel HH "$work/in" "$work/out" >/dev/null
  end=$(date +%s.%N)
  elapsed=$(awk -v s="$start" -v e="$end" 'BEGIN {print e - s}')
  awk -v t="$elapsed" -v n="$files" -v l="$label" \
    'BEGIN {printf "%-28s %7.1f files/s  (%.2f s, %.2f ms per file)\n", l, n / t, t, 1000 * t / n}'
}
ours="$build/cli/sismova-convert"
if [[ -n $before ]]; then
  # Whole processes in turn, with their processor time: on a busy machine wall time says more about
  # the neighbours. Each run replaces the outputs of the one before it.
  mkdir -p "$work/ours" "$work/before"
  "$build/bench/sismova-bench-process" --rounds 5 \
    --label "--jobs 1" "$ours" --jobs 1 --network XY --channel HH "$work/in" "$work/ours" \
    --label "--jobs 1, build before" "$before" --jobs 1 --network XY --channel HH "$work/in" \
    "$work/before"
  diff -r "$work/ours" "$work/before"  # byte for byte the same outputs
fi
run "--jobs 1" "$ours" --jobs 1
sequential=$elapsed
run "--jobs $(nproc) (default)" "$ours"
awk -v a="$sequential" -v b="$elapsed" 'BEGIN {printf "parallel speedup: %.2fx\n", a / b}'

mkdir -p "$work/one"
"$build/bench/sismova-bench-memory" --repeat 200 "$work/in/F000000.R01" "$work/one"
