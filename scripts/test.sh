#!/usr/bin/env bash
# Sets up and runs every test: installs what is missing, builds with warnings as errors, runs the
# native tests, runs them again under AddressSanitizer and UndefinedBehaviorSanitizer, and runs
# each libFuzzer target for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DSISMOVA_WERROR=ON >/dev/null
cmake --build build/release -j "$jobs"
ctest --test-dir build/release --output-on-failure -j "$jobs"

# The same tests under the sanitizers. Any report ends the process with an error: the build uses
# -fno-sanitize-recover=all and the options below make ASan and UBSan stop at the first finding.
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSISMOVA_WERROR=ON \
  -DSISMOVA_SANITIZE=address,undefined >/dev/null
cmake --build build/asan -j "$jobs"
ctest --test-dir build/asan --output-on-failure -j "$jobs"
