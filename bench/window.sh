#!/usr/bin/env bash
# The window's figure: 200 recorder files of 10 minutes at 100 samples per second converted by the
# "Data Converter" window under Wine (from the click on Start to "Conversion completed!"), beside
# sismova-convert.exe --jobs 1 under Wine on the same files (the whole run, Wine's start of the
# process included), in files per second, median of 3 runs each. The window waits for its 10 ms
# step timer between two files; the command line does not.
# Usage: bash bench/window.sh BUILD_DIR   (a native build with tools/sismova-make-samples)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$1"
files=${SISMOVA_WINDOW_FILES:-200}
cd "$root"

cmake --no-warn-unused-cli -S . -B build/win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DSISMOVA_TESTS=ON >/dev/null
cmake --build build/win64 -j "$(nproc)" --target sismova sismova-convert sismova-drive-window \
  >/dev/null

source tests/windows/wine_env.sh
work="$(mktemp -d "${TMPDIR:-/tmp}/sismova-window-XXXXXX")"
trap 'wine_env_stop; rm -rf "$work" "${bench:-}"' EXIT
wine_env_start "$root/build/wineprefix"

echo "== Window: $files files of 10 minutes at 100 samples per second, under Wine"
bench=$WINEPREFIX/drive_c/SismovaBench
rm -rf "$bench"
"$build/tools/sismova-make-samples" "$bench/in" --files "$files" --seconds 600 --rate 100 >/dev/null
cat "$bench"/in/* >/dev/null  # the input in the page cache for every run alike

median() { sort -g | sed -n 2p; }
report() {  # report LABEL SECONDS
  awk -v t="$2" -v n="$files" -v l="$1" \
    'BEGIN {printf "%-30s %7.1f files/s  (%.2f s, %.2f ms per file)\n", l, n / t, t, 1000 * t / n}'
}

for run in 1 2 3; do
  rm -rf "$bench/window" && mkdir -p "$bench/window"
  wine build/win64/ui/sismova.exe &
  window=$!
  wine build/win64/tests/windows/sismova-drive-window.exe convert 'C:\SismovaBench\in' \
    'C:\SismovaBench\window' | tr -d '\r' >"$work/drive.txt"
  wine build/win64/tests/windows/sismova-drive-window.exe exit
  wait "$window"
  if ! grep -qx "count=$files of $files file(s) converted" "$work/drive.txt"; then
    echo "the window did not convert every file:" >&2
    cat "$work/drive.txt" >&2
    exit 1
  fi
  sed -n 's/^seconds=//p' "$work/drive.txt"
done >"$work/window.times"
report "window (sismova.exe)" "$(median <"$work/window.times")"

for run in 1 2 3; do
  rm -rf "$bench/cli" && mkdir -p "$bench/cli"
  start=$(date +%s.%N)
  wine build/win64/cli/sismova-convert.exe --jobs 1 --network XY --channel HH \
    'C:\SismovaBench\in' 'C:\SismovaBench\cli' >/dev/null 2>&1 </dev/null
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN {print e - s}'
done >"$work/cli.times"
report "sismova-convert.exe --jobs 1" "$(median <"$work/cli.times")"

awk -v w="$(median <"$work/window.times")" -v c="$(median <"$work/cli.times")" -v n="$files" \
  'BEGIN {printf "the window takes %.2f ms more per file (its step timer: 10 ms)\n", 1000 * (w - c) / n}'
if diff -rq "$bench/window" "$bench/cli" >/dev/null; then
  echo "both wrote the same output files"
else
  echo "the window and sismova-convert.exe wrote different files" >&2
  exit 1
fi
