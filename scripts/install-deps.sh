#!/usr/bin/env bash
# Installs, with apt-get, the Debian packages that building and testing Sismova needs; only what is
# missing, so a second run does nothing. Run as root.
set -euo pipefail

packages=(
  cmake make g++                   # the build
  libgtest-dev                     # the native tests
  libmseed-dev                     # the independent MiniSEED reader the tests decode with
  libcli11-dev                     # command line parsing of sismova-convert
  nlohmann-json3-dev               # the batch report's JSON (--report)
  librsvg2-bin                     # rsvg-convert: the README's quick-look picture from its SVG
  libbenchmark-dev                 # the benchmarks
  cppcheck                         # the static check
  clang libclang-rt-dev            # fuzzers and sanitizers
  e2fsprogs util-linux procps      # chattr, flock, setpriv, mount: the file-system fault tests
  g++-mingw-w64-x86-64-posix       # the Windows build, 64-bit
  g++-mingw-w64-i686-posix         # the Windows build, 32-bit
  wine wine64 fonts-wine           # running the Windows build
  xvfb xauth                       # a display for the window under Wine
  imagemagick                      # the window's screenshot
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
