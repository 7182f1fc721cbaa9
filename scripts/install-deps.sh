#!/usr/bin/env bash
# Installs, with apt-get, the Debian packages Sismova needs; only what is missing, so a second run
# does nothing. Run as root.
#
#   install-deps.sh run     what building and running the command line programs needs
#   install-deps.sh window  what building and running the window under Wine needs
#   install-deps.sh package what scripts/package.sh needs to build every package: all of the
#                           above, the 32-bit Windows build and Debian's packaging tools
#   install-deps.sh cluster what building the command line programs and running them under a
#                           Slurm of our own needs (the cluster stage)
#   install-deps.sh test    all of that, and everything the tests, benchmarks and fuzzers need
#                           (the default)
set -euo pipefail

run_packages=(
  cmake make g++                   # the build
  libcli11-dev                     # command line parsing of sismova-convert
  nlohmann-json3-dev               # the batch report's JSON (--report)
)
window_packages=(
  g++-mingw-w64-x86-64-posix       # the Windows build, 64-bit
  wine wine64 fonts-wine           # running the Windows build
)
package_packages=(
  g++-mingw-w64-i686-posix         # the Windows build, 32-bit
  zip                              # the Windows zips
  dpkg-dev                         # dpkg-shlibdeps: the Debian package's dependencies
  help2man                         # the manual pages, from the programs' --help
  man-db                           # man -l: the manual pages checked
  lintian                          # the Debian package checked
  unzip                            # the zips checked
  wixl msitools                    # wixl: the Windows installers; msiinfo: the installers checked
)
cluster_packages=(
  slurm-wlm                        # slurmctld, slurmd, sbatch: the cluster stage's own Slurm
  munge                            # munged: Slurm's authentication
)
test_packages=(
  libgtest-dev                     # the native tests
  libmseed-dev                     # the independent MiniSEED reader the tests decode with
  librsvg2-bin                     # rsvg-convert: the field tools page's quick-look picture
  libbenchmark-dev                 # the benchmarks
  cppcheck                         # the static check
  clang libclang-rt-dev            # fuzzers and sanitizers
  e2fsprogs util-linux procps      # chattr, flock, setpriv, mount: the file-system fault tests
  xvfb xauth                       # a display for the window under Wine
  imagemagick                      # the window's screenshot
)

case "${1:-test}" in
  run) packages=("${run_packages[@]}") ;;
  window) packages=("${window_packages[@]}") ;;
  package) packages=("${run_packages[@]}" "${window_packages[@]}" "${package_packages[@]}") ;;
  cluster) packages=("${run_packages[@]}" "${cluster_packages[@]}") ;;
  test)
    packages=("${run_packages[@]}" "${window_packages[@]}" "${package_packages[@]}"
      "${cluster_packages[@]}" "${test_packages[@]}")
    ;;
  *)
    echo "usage: $0 [run|window|package|cluster|test]" >&2
    exit 2
    ;;
esac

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
