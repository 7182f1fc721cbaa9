#!/usr/bin/env bash
# Retakes docs/picker.png: the folder picker of the Windows build (sismova-pick-folder.exe) under
# Wine in a virtual display, started in a small folder tree (C:\Recordings, inside the Wine prefix),
# after "Str" was typed into its path edit and completed.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --no-warn-unused-cli -S . -B build/win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DSISMOVA_TESTS=ON >/dev/null
cmake --build build/win64 -j "$(nproc)" --target sismova-pick-folder sismova-type-into-picker

source tests/windows/wine_env.sh
trap 'wine_env_stop' EXIT
wine_env_start "$PWD/build/wineprefix"

root=$WINEPREFIX/drive_c/Recordings
rm -rf "$root"
mkdir -p "$root"/{"Station ABC","Station ABD","Stromboli 2026",2026-001,mseed}
touch "$root/notes.txt"

wine build/win64/dirdialog/sismova-pick-folder.exe 'C:\Recordings' >/dev/null &
picker=$!
wine build/win64/dirdialog/sismova-type-into-picker.exe Str
# The picker's X window, and a moment for Wine to draw the list and the completion.
for _ in $(seq 100); do
  window=$(xwininfo -root -tree | awk '/"Select Folder"/ {print $1; exit}')
  [[ -n $window ]] && break
  sleep 0.1
done
if [[ -z $window ]]; then
  echo "screenshot-picker: the picker did not show" >&2
  exit 1
fi
sleep 1
mkdir -p docs
import -display "$DISPLAY" -window "$window" docs/picker.png
kill "$picker" 2>/dev/null || true
rm -rf "$root"
echo "docs/picker.png: the picker in C:\\Recordings, Str completed"
