#!/usr/bin/env bash
# Opens the "Data Converter" window under Wine on the current display, with FOLDER as its source
# folder and FOLDER/mseed as its destination (remembered in the Wine prefix's registry, as the
# window's Browse buttons remember them). Builds the 64-bit Windows program first.
#
#   bash scripts/open-window.sh FOLDER
set -euo pipefail
cd "$(dirname "$0")/.."
folder=$(realpath "$1")
[[ -n ${DISPLAY:-} ]] || {
  echo "open-window: no display; run it on a desktop or under xvfb-run" >&2
  exit 1
}

cmake --no-warn-unused-cli -S . -B build/win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/win64 -j "$(nproc)" --target sismova >/dev/null

source tests/windows/wine_env.sh
wine_env_desktop_prefix "$PWD/build/wineprefix-desktop"
mkdir -p "$folder/mseed"
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
key='HKLM\Software\Kelvora\Traxwell\Folders'
wine reg add "$key" /v Source /t REG_SZ /d "$(windows_path "$folder")" /f >/dev/null 2>&1
wine reg add "$key" /v Destination /t REG_SZ /d "$(windows_path "$folder/mseed")" /f \
  >/dev/null 2>&1
nohup wine build/win64/ui/sismova.exe >/dev/null 2>&1 </dev/null &
echo "The \"Data Converter\" window is open under Wine on $DISPLAY (source $folder): type the"
echo "network code and the channel identifier, press Start; Exit closes it."
