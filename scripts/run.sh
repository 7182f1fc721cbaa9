#!/usr/bin/env bash
# Sets up and runs the program: installs what building and running need, builds the two programs
# into build/release, writes a folder of sample recorder files and converts it with
# sismova-convert.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh run
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DSISMOVA_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target sismova-convert sismova-make-samples

rm -rf out/samples out/mseed
build/release/tools/sismova-make-samples out/samples
mkdir -p out/mseed
build/release/cli/sismova-convert --network XY --channel HH out/samples out/mseed
echo "MiniSEED output is in $(pwd)/out/mseed:"
find out/mseed -type f | sort
echo
echo "The programs are $(pwd)/build/release/cli/sismova-convert and"
echo "$(pwd)/build/release/tools/sismova-make-samples. To have them on the PATH:"
echo "  cmake --install build/release --prefix ~/.local    (into ~/.local/bin)"

# The window: on a desktop it opens under Wine on the samples' folder.
if [[ -n ${DISPLAY:-} ]]; then
  bash scripts/install-deps.sh window
  bash scripts/open-window.sh out
else
  echo "To open the \"Data Converter\" window on these samples: bash scripts/open-window.sh out" \
    "(on a desktop, or under xvfb-run)"
fi
