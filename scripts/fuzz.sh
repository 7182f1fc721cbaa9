#!/usr/bin/env bash
# Explores with the libFuzzer targets, each for MINUTES, from a random seed: run it on every unit
# you change that a fuzzer covers. Each target starts from the committed corpus (fuzz/corpus/TARGET)
# and from what earlier explorations added under build/fuzz/corpus/TARGET, which keeps growing. A
# finding (crash, sanitizer report, a disagreement with libmseed) is left under
# build/fuzz/artifacts; the script names it and, once every target has run, exits with status 1.
#
#   bash scripts/fuzz.sh MINUTES [TARGET...]    TARGET: convert_file, encoder_round_trip,
#                                               mseed_decoder, day_file_reader (all when none
#                                               is named)
#
# FUZZ_WORKERS=N runs N processes per target (default 1).
set -euo pipefail
cd "$(dirname "$0")/.."

# Each target's longest input. convert_file: 65,536 bytes hold 7,000 sample groups, several
# records per component. encoder_round_trip: a pattern the target repeats up to 1,200,000 samples.
# mseed_decoder: one record, of 256 to 8192 bytes. day_file_reader: a day file of a few records.
declare -A maxLength=([convert_file]=65536 [encoder_round_trip]=4096 [mseed_decoder]=8192
  [day_file_reader]=16384)

usage() {
  echo "usage: bash scripts/fuzz.sh MINUTES [TARGET...]; targets: ${!maxLength[*]}" >&2
  exit 2
}
[[ $# -ge 1 && $1 =~ ^[1-9][0-9]*$ ]] || usage
minutes=$1
shift
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(convert_file encoder_round_trip mseed_decoder day_file_reader)
for target in "${targets[@]}"; do
  [[ -n ${maxLength[$target]:-} ]] || usage
done
workers=${FUZZ_WORKERS:-1}
[[ $workers =~ ^[1-9][0-9]*$ ]] || usage

export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSISMOVA_WERROR=ON \
  -DSISMOVA_TESTS=OFF -DSISMOVA_FUZZ=ON -DSISMOVA_SANITIZE=address,undefined >/dev/null
cmake --build build/fuzz -j "$(nproc)" --target "${targets[@]/%/_fuzzer}"
mkdir -p build/fuzz/artifacts

failed=0
for target in "${targets[@]}"; do
  mkdir -p "build/fuzz/corpus/$target"
  marker=$(mktemp)
  echo "Fuzzer $target: $minutes min, $workers worker(s), logs in build/fuzz/$target.explore.*.log"
  # The workers share the growing corpus folder and take up each other's inputs as they appear.
  pids=()
  for worker in $(seq "$workers"); do
    "build/fuzz/fuzz/${target}_fuzzer" -max_total_time=$((minutes * 60)) \
      -max_len="${maxLength[$target]}" -timeout=30 -print_final_stats=1 \
      -artifact_prefix=build/fuzz/artifacts/ "build/fuzz/corpus/$target" "fuzz/corpus/$target" \
      >"build/fuzz/$target.explore.$worker.log" 2>&1 &
    pids+=($!)
  done
  executions=0
  for worker in $(seq "$workers"); do
    log="build/fuzz/$target.explore.$worker.log"
    if wait "${pids[$((worker - 1))]}"; then
      executions=$((executions + $(grep -E 'stat::number_of_executed_units' "$log" | awk '{print $2}')))
    else
      failed=1
      tail -n 40 "$log"
      echo "Fuzzer $target, worker $worker ($(grep -m 1 -oE 'Seed: [0-9]+' "$log")), found a" \
        "failure; its log: $log" >&2
    fi
  done
  echo "Fuzzer $target: $executions executions in the workers that found nothing"
  if [[ -n $(find build/fuzz/artifacts -type f -newer "$marker") ]]; then
    echo "Fuzzer $target: the inputs that failed:" >&2
    find build/fuzz/artifacts -type f -newer "$marker" -printf '  %p\n' >&2
    echo "Once mended, keep each in fuzz/corpus/$target/ as a regression input" \
      "(mseed_decoder: named refused_<what> when our reader must refuse it)." >&2
  fi
  rm -f "$marker"
done
exit "$failed"
