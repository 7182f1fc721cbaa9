#!/usr/bin/env bash
# The Windows build: cross-compiles the window (sismova.exe), the command line (sismova-convert.exe)
# and the Windows test program for 64-bit Windows, and the two programs for 32-bit Windows, all
# with warnings as errors. Then, under Wine in a virtual display: runs sismova-convert.exe on a
# sample tree and checks that its output files are byte for byte those of the native build, which
# the native tests decode with libmseed (so are its lines, paths aside); and runs the Windows test
# program through ctest. The 32-bit programs are built, not run: this Wine runs 64-bit programs.
#
#   tests/windows/run.sh NATIVE_BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/../.."
native=$1
jobs=$(nproc)

cmake --no-warn-unused-cli -S . -B build/win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DSISMOVA_TESTS=ON -DSISMOVA_WERROR=ON >/dev/null
cmake --build build/win64 -j "$jobs" --target sismova-convert sismova sismova-pick-folder sismova_windows_tests
cmake --no-warn-unused-cli -S . -B build/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake \
  -DCMAKE_BUILD_TYPE=Release -DSISMOVA_TESTS=OFF -DSISMOVA_WERROR=ON >/dev/null
cmake --build build/win32 -j "$jobs" --target sismova-convert sismova sismova-pick-folder

source tests/windows/wine_env.sh
work=$(mktemp -d)
trap 'wine_env_stop; rm -rf "$work"' EXIT
wine_env_start "$PWD/build/wineprefix"

"$native/tools/sismova-make-samples" "$work/samples"
printf 'HEADER1 but far too short' >"$work/samples/day2/broken.r05"
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

failures=0
for layout in doy sds; do
  for jobs in 1 2; do
    run=$layout-jobs$jobs
    options=(--jobs "$jobs" --network XY --channel HH)
    [[ $layout == sds ]] && options+=(--layout sds --location 00)
    mkdir -p "$work/native-$run" "$work/windows-$run"
    status=0
    "$native/cli/sismova-convert" "${options[@]}" "$work/samples" "$work/native-$run" \
      >"$work/native-$run.out" 2>"$work/native-$run.err" || status=$?
    wstatus=0
    wine build/win64/cli/sismova-convert.exe "${options[@]}" "$(windows_path "$work/samples")" \
      "$(windows_path "$work/windows-$run")" \
      >"$work/windows-$run.out" 2>"$work/windows-$run.err" </dev/null || wstatus=$?
    if [[ $status != 1 || $wstatus != 1 ]]; then
      echo "FAIL $run: exit status $status native, $wstatus on Windows, 1 expected"
      failures=$((failures + 1))
    fi
    # Windows keeps a day file's hidden lock file after use (platform/file_lock.h).
    if ! diff -r -x '.*.lock' "$work/native-$run" "$work/windows-$run"; then
      echo "FAIL $run: the Windows build wrote other output files"
      failures=$((failures + 1))
    fi
    # Wine lists a folder sorted, Linux in its own order: compare the lines as sets, with the
    # paths brought to one form.
    for stream in out err; do
      normalise() { tr -d '\r' <"$1" | sed -e "s#Z:##g" -e 's#\\#/#g' | sort; }
      if ! diff <(normalise "$work/native-$run.$stream") <(normalise "$work/windows-$run.$stream"); then
        echo "FAIL $run: the Windows build printed other lines on std$stream"
        failures=$((failures + 1))
      fi
    done
  done
done
if ((failures == 0)); then
  echo "Windows build: sismova-convert under Wine wrote the native build's files byte for byte," \
    "in both layouts"
fi

# One test at a time: the tests share the prefix's registry.
if ! ctest --test-dir build/win64 --output-on-failure --timeout 600; then
  failures=$((failures + 1))
fi

if ((failures)); then
  echo "$failures Windows check(s) failed" >&2
  exit 1
fi
