#!/usr/bin/env bash
# Sets up and runs every test: installs what is missing, runs cppcheck, builds with warnings as
# errors, runs the native tests, runs them again under AddressSanitizer and
# UndefinedBehaviorSanitizer, runs each libFuzzer target for a fixed number of runs, checks the
# Windows build under Wine, builds the packages and tries them as their users would, and runs the
# cluster scripts on a Slurm of its own.
#
#   scripts/test.sh            every stage below, in this order
#   scripts/test.sh STAGE      one stage: native (cppcheck, the documentation's links, the native
#                              build and its tests), asan (the tests under the sanitizers), fuzz,
#                              windows (the Windows build under Wine against the native one),
#                              package (the packages tried as their users meet them) or cluster
#                              (a Slurm array filling one archive, against one process's run)
#
# Each stage installs what it needs first and builds what it runs; windows, package and cluster
# build the native programs they compare with, without running the native tests.
set -euo pipefail
cd "$(dirname "$0")/.."

stages=(native asan fuzz windows package cluster)
if (($# > 1)) || { (($# == 1)) && [[ " ${stages[*]} " != *" $1 "* ]]; }; then
  echo "usage: $0 [native|asan|fuzz|windows|package|cluster]" >&2
  exit 2
fi

bash scripts/install-deps.sh test
jobs=$(nproc)

build_native() {
  cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DSISMOVA_WERROR=ON -DSISMOVA_TESTS=ON >/dev/null
  cmake --build build/release -j "$jobs"
}

stage_native() {
  # A static check first: it takes seconds and names the line.
  cppcheck --error-exitcode=1 --quiet --std=c++20 --library=googletest --inline-suppr \
    --enable=warning,performance,portability -I . \
    platform/*_posix.cc platform/file_system.cc platform/memory.cc mseed conversion archive batch cli \
    fieldtools quality tools tests fuzz bench dirdialog/folder_path_rules.cc \
    dirdialog/folder_path_rules_test.cc
  # The Win32-only folders, with the Windows API known to cppcheck.
  cppcheck --error-exitcode=1 --quiet --std=c++20 --library=googletest --library=windows \
    --inline-suppr --enable=warning,performance,portability -I . -D_WIN32 framework ui dirdialog \
    tests/windows

  # Every relative link of the README and docs/ leads to a file.
  bash scripts/check-links.sh

  build_native
  ctest --test-dir build/release --output-on-failure -j "$jobs"
}

stage_asan() {
  # The same tests under the sanitizers. Any report ends the process with an error: the build uses
  # -fno-sanitize-recover=all and the options below make ASan and UBSan stop at the first finding.
  export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
  cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSISMOVA_WERROR=ON \
    -DSISMOVA_SANITIZE=address,undefined >/dev/null
  cmake --build build/asan -j "$jobs"
  ctest --test-dir build/asan --output-on-failure -j "$jobs"
}

stage_fuzz() {
  # Each libFuzzer target on the committed corpus (seeds, and every finding ever made kept as a
  # regression input), then for a fixed number of runs from a fixed seed: the same code gets the
  # same verdict on every run, so only a change to fuzzed code can turn the stage red. Exploring at
  # random is for scripts/fuzz.sh. A finding (crash, sanitizer report, a disagreement with
  # libmseed) stops the stage with an error and leaves the input under build/fuzz/artifacts.
  CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSISMOVA_WERROR=ON -DSISMOVA_TESTS=OFF -DSISMOVA_FUZZ=ON -DSISMOVA_SANITIZE=address,undefined >/dev/null
  cmake --build build/fuzz -j "$jobs" --target convert_file_fuzzer encoder_round_trip_fuzzer \
    mseed_decoder_fuzzer day_file_reader_fuzzer
  mkdir -p build/fuzz/artifacts
  # NAME:LONGEST INPUT:RUNS. convert_file: 65,536 bytes hold 7,000 sample groups, several records
  # per component. encoder_round_trip: its input is a pattern that the target repeats up to
  # 1,200,000 samples. mseed_decoder: one record of 256 to 8192 bytes. day_file_reader: a day file of
  # a few records of any length. The runs take under a minute each on an idle core.
  for fuzzer in convert_file:65536:20000 encoder_round_trip:4096:200 mseed_decoder:8192:2000000 \
    day_file_reader:16384:200000; do
    IFS=: read -r name length runs <<<"$fuzzer"
    # A fresh copy of the committed corpus, written in name order: the fuzzer adds what it finds to
    # its first folder, and meets the inputs in the order the folder lists them.
    corpus="build/fuzz/replay/$name"
    rm -rf "$corpus"
    mkdir -p "$corpus"
    cp fuzz/corpus/"$name"/* "$corpus"/
    log="build/fuzz/$name.log"
    # Without -use_cmp=0 the fuzzer would take operands of comparisons as hints, pointers among
    # them, which differ from run to run.
    if ! "build/fuzz/fuzz/${name}_fuzzer" -seed=1 -runs="$runs" -use_cmp=0 -reload=0 \
      -max_len="$length" -timeout=30 -print_final_stats=1 -artifact_prefix=build/fuzz/artifacts/ \
      "$corpus" >"$log" 2>&1; then
      tail -n 60 "$log"
      echo "Fuzzer $name found a failure; the input is in build/fuzz/artifacts" >&2
      exit 1
    fi
    echo "Fuzzer $name: $(grep -E 'stat::number_of_executed_units' "$log" | awk '{print $2}') executions, no finding"
  done
}

# The Windows build, run under Wine against the native one.
stage_windows() {
  build_native
  bash tests/windows/run.sh build/release
}

# The packages (scripts/package.sh), unpacked and run as their users meet them.
stage_package() {
  build_native
  bash tests/package/run.sh build/release
}

# scripts/cluster/ on a Slurm of our own (munged, slurmctld, slurmd started and stopped by the
# stage), against one process over the same cards. Runs as root.
stage_cluster() {
  build_native
  bash tests/cluster/run.sh build/release
}

if (($# == 1)); then
  "stage_$1"
else
  for stage in "${stages[@]}"; do
    "stage_$stage"
  done
fi
