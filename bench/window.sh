#!/usr/bin/env bash
# The window's figure: 200 recorder files of 10 minutes at 100 samples per second converted by the
# "Data Converter" window under Wine (from the click on Start to "Conversion completed!"), beside
# sismova-convert.exe --jobs 1 under Wine on the same files (the whole run, Wine's start of the
# process included), in files per second, median of 3 runs each. The window waits for its 10 ms
# step timer between two files; the command line does not. With --before, the same runs of another
# tree's 64-bit Windows build (an earlier commit's, say) alternate with this tree's, so that the
# load of a shared machine falls on both alike, and both are printed side by side.
# The Windows programs are built in build/bench-win64, a folder of the benchmark's own: the test
# command's build/win64 keeps its warnings as errors and is not rebuilt for nothing.
# Usage: bash bench/window.sh [--before WIN64_BUILD_DIR] BUILD_DIR
#   BUILD_DIR: a native build with tools/sismova-make-samples; WIN64_BUILD_DIR: a build of the
#   targets sismova, sismova-convert and sismova-drive-window for 64-bit Windows.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
usage() { echo "usage: bash bench/window.sh [--before WIN64_BUILD_DIR] BUILD_DIR" >&2 && exit 2; }
before=""
while (($#)); do
  case "$1" in
    --before)
      (($# >= 2)) || usage
      before="$(realpath "$2")"
      shift
      ;;
    -*) usage ;;
    *) break ;;
  esac
  shift
done
(($# == 1)) || usage
build="$(realpath "$1")"
files=${SISMOVA_WINDOW_FILES:-200}
cd "$root"

for program in ui/sismova.exe cli/sismova-convert.exe tests/windows/sismova-drive-window.exe; do
  if [[ -n $before && ! -f $before/$program ]]; then
    echo "$before/$program is missing: build the targets sismova, sismova-convert and" \
      "sismova-drive-window there" >&2
    exit 1
  fi
done

ours="$root/build/bench-win64"
cmake --no-warn-unused-cli -S . -B "$ours" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DSISMOVA_TESTS=ON >/dev/null
cmake --build "$ours" -j "$(nproc)" --target sismova sismova-convert sismova-drive-window \
  >/dev/null

source tests/windows/wine_env.sh
work="$(mktemp -d "${TMPDIR:-/tmp}/sismova-window-XXXXXX")"
trap 'wine_env_stop; rm -rf "$work" "${bench:-}"' EXIT
wine_env_start "$root/build/wineprefix"

echo "== Window: $files files of 10 minutes at 100 samples per second, under Wine"
echo "   machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)," \
  "load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
bench=$WINEPREFIX/drive_c/SismovaBench
rm -rf "$bench"
"$build/tools/sismova-make-samples" "$bench/in" --files "$files" --seconds 600 --rate 100 >/dev/null
cat "$bench"/in/* >/dev/null  # the input in the page cache for every run alike

window_run() {  # window_run WIN64_BUILD_DIR OUTPUT_NAME: prints the window's seconds
  rm -rf "${bench:?}/$2" && mkdir -p "$bench/$2"
  wine "$1/ui/sismova.exe" &
  local window=$!
  wine "$1/tests/windows/sismova-drive-window.exe" convert 'C:\SismovaBench\in' \
    "C:\\SismovaBench\\$2" | tr -d '\r' >"$work/drive.txt"
  wine "$1/tests/windows/sismova-drive-window.exe" exit
  wait "$window"
  if ! grep -qx "count=$files of $files file(s) converted" "$work/drive.txt"; then
    echo "the window of $1 did not convert every file:" >&2
    cat "$work/drive.txt" >&2
    exit 1
  fi
  sed -n 's/^seconds=//p' "$work/drive.txt"
}
cli_run() {  # cli_run WIN64_BUILD_DIR OUTPUT_NAME: prints the whole run's seconds
  rm -rf "${bench:?}/$2" && mkdir -p "$bench/$2"
  local start end
  start=$(date +%s.%N)
  wine "$1/cli/sismova-convert.exe" --jobs 1 --network XY --channel HH 'C:\SismovaBench\in' \
    "C:\\SismovaBench\\$2" >/dev/null 2>&1 </dev/null
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN {print e - s}'
}

for _ in 1 2 3; do
  window_run "$ours" window >>"$work/window.times"
  [[ -z $before ]] || window_run "$before" window-before >>"$work/window-before.times"
done
for _ in 1 2 3; do
  cli_run "$ours" cli >>"$work/cli.times"
  [[ -z $before ]] || cli_run "$before" cli-before >>"$work/cli-before.times"
done

median() { sort -g "$1" | sed -n 2p; }
report() {  # report LABEL TIMES_FILE
  awk -v t="$(median "$2")" -v n="$files" -v l="$1" \
    'BEGIN {printf "%-37s %7.1f files/s  (%.2f s, %.2f ms per file)\n", l, n / t, t, 1000 * t / n}'
}
report "window (sismova.exe)" "$work/window.times"
[[ -z $before ]] || report "window (sismova.exe), before" "$work/window-before.times"
report "sismova-convert.exe --jobs 1" "$work/cli.times"
[[ -z $before ]] || report "sismova-convert.exe --jobs 1, before" "$work/cli-before.times"
echo "   load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"

awk -v w="$(median "$work/window.times")" -v c="$(median "$work/cli.times")" -v n="$files" \
  'BEGIN {printf "the window takes %.2f ms more per file (its step timer: 10 ms)\n", 1000 * (w - c) / n}'
if [[ -n $before ]]; then
  for kind in window cli; do
    awk -v a="$(median "$work/$kind.times")" -v b="$(median "$work/$kind-before.times")" -v k="$kind" \
      'BEGIN {printf "%s: %.2fx the files per second of before\n", k, b / a}'
  done
fi
for output in window ${before:+window-before cli-before}; do
  if ! diff -rq "$bench/$output" "$bench/cli" >/dev/null; then
    echo "$output and sismova-convert.exe wrote different files" >&2
    exit 1
  fi
done
echo "every run wrote the same output files"
