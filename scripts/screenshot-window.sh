#!/usr/bin/env bash
# Retakes docs/window.png: the "Data Converter" window under Wine in a virtual display, after a
# batch has converted the sample folder (C:\Sismova\samples into C:\Sismova\mseed, inside the
# Wine prefix).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)" --target sismova-make-samples
cmake --no-warn-unused-cli -S . -B build/win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DSISMOVA_TESTS=ON >/dev/null
cmake --build build/win64 -j "$(nproc)" --target sismova sismova-drive-window

source tests/windows/wine_env.sh
work=$(mktemp -d)
trap 'wine_env_stop; rm -rf "$work"' EXIT
wine_env_start "$PWD/build/wineprefix"

root=$WINEPREFIX/drive_c/Sismova
rm -rf "$root"
build/release/tools/sismova-make-samples "$root/samples" >/dev/null
mkdir -p "$root/mseed"

wine build/win64/ui/sismova.exe &
window=$!
wine build/win64/tests/windows/sismova-drive-window.exe convert 'C:\Sismova\samples' \
  'C:\Sismova\mseed' | tr -d '\r' >"$work/drive.txt"
geometry=$(sed -n 's/^geometry=//p' "$work/drive.txt")
mkdir -p docs
import -display "$DISPLAY" -window root -crop "$geometry" +repage docs/window.png
wine build/win64/tests/windows/sismova-drive-window.exe exit
wait "$window"
rm -rf "$root"
echo "docs/window.png: the window after \"$(sed -n 's/^count=//p' "$work/drive.txt")\""
