#!/usr/bin/env bash
# Sets up and runs the program: installs what is missing, builds, writes a folder of sample
# recorder files and converts it with sismova-convert.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DSISMOVA_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target sismova-convert sismova-make-samples

rm -rf out/samples out/mseed
build/release/tools/sismova-make-samples out/samples
mkdir -p out/mseed
build/release/cli/sismova-convert --network XY --channel HH out/samples out/mseed
echo "MiniSEED output is in $(pwd)/out/mseed:"
find out/mseed -type f | sort

# The window: on a desktop it opens under Wine on the samples' folder.
if [[ -n ${DISPLAY:-} ]]; then
  bash scripts/open-window.sh out
else
  echo "To open the \"Data Converter\" window on these samples: bash scripts/open-window.sh out" \
    "(on a desktop, or under xvfb-run)"
fi
