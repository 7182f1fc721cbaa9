#!/usr/bin/env bash
# Builds every package into dist/:
#
#   sismova-VERSION-win64.zip, sismova-VERSION-win32.zip   the window, the command line, the
#       archive's quality and the folder picker for Windows, with README.txt, LICENSE.txt and
#       NOTICE.txt
#   sismova-VERSION-win64.msi, sismova-VERSION-win32.msi   the same seven files as a Windows
#       installer (scripts/make-msi.sh): per user by default, a Start menu shortcut, the folder on
#       PATH, an Add/Remove Programs entry, later versions replacing earlier ones
#   sismova_VERSION_amd64.deb   sismova-convert, sismova-quality and sismova-make-samples in
#       /usr/bin, with their manual pages
#   sismova-VERSION.tar.gz      the source of the commit checked out (git archive of HEAD)
#   SHA256SUMS                  the six files' SHA-256 sums, for checking a download
#
# VERSION is the project's, from the top CMakeLists.txt. The programs come from the usual release
# builds (build/release, build/win64, build/win32), the ones the tests run, made here when missing.
# They link their runtimes in, so the zips need nothing else on Windows and the package nothing
# but the C library. SISMOVA_MAINTAINER sets the package's maintainer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh package
jobs=$(nproc)
maintainer=${SISMOVA_MAINTAINER:-Sismova developers <sismova@example.org>}
stage=build/package
# Files carry the time of the commit, not that of the packaging.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}

# A release build without sanitizers; the tests are left as the folder has them (a new folder
# goes without, which needs no test libraries): they change none of the programs.
configure() {
  local folder=$1
  shift
  local tests=()
  [[ -e $folder/CMakeCache.txt ]] || tests=(-DSISMOVA_TESTS=OFF)
  cmake --no-warn-unused-cli -S . -B "$folder" -DCMAKE_BUILD_TYPE=Release -DSISMOVA_WERROR=ON \
    -DSISMOVA_SANITIZE= "${tests[@]}" "$@" >/dev/null
}
configure build/release
cmake --build build/release -j "$jobs" --target sismova-convert sismova-quality sismova-make-samples
configure build/win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
cmake --build build/win64 -j "$jobs" --target sismova sismova-convert sismova-quality \
  sismova-pick-folder
configure build/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
cmake --build build/win32 -j "$jobs" --target sismova sismova-convert sismova-quality \
  sismova-pick-folder

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/release/CMakeCache.txt)
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || {
  echo "package.sh: no version in build/release/CMakeCache.txt" >&2
  exit 1
}
mkdir -p dist
packages=(sismova-"$version"-win64.zip sismova-"$version"-win32.zip sismova-"$version"-win64.msi
  sismova-"$version"-win32.msi sismova_"$version"_amd64.deb sismova-"$version".tar.gz)
(cd dist && rm -f "${packages[@]}" SHA256SUMS)

# Text files for Windows end their lines with CR LF, which every Windows editor shows.
crlf() { sed -e 's/\r$//' -e 's/$/\r/' "$1" >"$2"; }

# README.txt for one package: KIND is ZIP or MSI, the lines marked for the other kind are left out.
readme() {
  local other=MSI
  [[ $2 == MSI ]] && other=ZIP
  sed -e "/^@$other@/d" -e "s/^@$2@//" -e "s/@VERSION@/$version/g" -e "s/@BITS@/$1/g" \
    packaging/README.txt.in >"$3"
}

# The zips: the programs stripped, the texts beside them, all flat, so that Windows' "Extract All"
# gives one folder with sismova.exe in it.
for bits in 64 32; do
  [[ $bits == 64 ]] && strip=x86_64-w64-mingw32-strip || strip=i686-w64-mingw32-strip
  zip=$stage/zip-win$bits
  rm -rf "$zip"
  mkdir -p "$zip"
  "$strip" -o "$zip/sismova.exe" "build/win$bits/ui/sismova.exe"
  "$strip" -o "$zip/sismova-convert.exe" "build/win$bits/cli/sismova-convert.exe"
  "$strip" -o "$zip/sismova-quality.exe" "build/win$bits/quality/sismova-quality.exe"
  "$strip" -o "$zip/sismova-pick-folder.exe" "build/win$bits/dirdialog/sismova-pick-folder.exe"
  readme "$bits" ZIP "$zip/README.in"
  crlf "$zip/README.in" "$zip/README.txt"
  rm "$zip/README.in"
  crlf LICENSE "$zip/LICENSE.txt"
  crlf NOTICE "$zip/NOTICE.txt"
  touch -d "@$SOURCE_DATE_EPOCH" "$zip"/*
  (cd "$zip" && zip -X -q -9 "../../../dist/sismova-$version-win$bits.zip" \
    sismova.exe sismova-convert.exe sismova-quality.exe sismova-pick-folder.exe README.txt \
    LICENSE.txt NOTICE.txt)
done

# The installers: the zips' programs and licence texts, their own README.txt.
for bits in 64 32; do
  msi=$stage/msi-win$bits
  rm -rf "$msi"
  mkdir -p "$msi"
  cp "$stage/zip-win$bits"/{sismova.exe,sismova-convert.exe,sismova-quality.exe,sismova-pick-folder.exe} \
    "$msi/"
  cp "$stage/zip-win$bits"/{LICENSE.txt,NOTICE.txt} "$msi/"
  readme "$bits" MSI "$msi/README.in"
  crlf "$msi/README.in" "$msi/README.txt"
  rm "$msi/README.in"
  bash scripts/make-msi.sh "$msi" "$bits" "$version" "dist/sismova-$version-win$bits.msi"
done

# The Debian package, staged by the install rules.
root=$stage/deb
rm -rf "$root"
DESTDIR=$root cmake --install build/release --prefix /usr --strip >/dev/null
doc=$root/usr/share/doc/sismova
man=$root/usr/share/man/man1
mkdir -p "$doc" "$man" "$root/DEBIAN"
declare -A summary=(
  [sismova-convert]="convert seismic recorder files into MiniSEED"
  [sismova-quality]="quality metrics and availability of an SDS archive"
  [sismova-make-samples]="write synthetic seismic recorder files"
)
for program in sismova-convert sismova-quality sismova-make-samples; do
  help2man --no-info --section=1 --include=packaging/manpage.h2m --name="${summary[$program]}" \
    --version-string="$version" --output="$man/$program.1" "$root/usr/bin/$program"
  # A page groff warns about (a line it cannot fit, an unknown request) would read badly.
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$man/$program.1" \
    2>&1 >/dev/null)
  if [[ -n $warnings ]]; then
    echo "package.sh: the manual page of $program has faults:" >&2
    echo "$warnings" >&2
    exit 1
  fi
  gzip -9 -n "$man/$program.1"
done
sed -e "s/@YEAR@/$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y)/" packaging/copyright.in >"$doc/copyright"
# A native package's changelog: this version's lines of CHANGELOG.md.
{
  echo "sismova ($version) unstable; urgency=medium"
  echo
  # Each item on a line of its own, then wrapped within the 80 columns of a Debian changelog.
  awk -v version="$version" '
    /^## / { inside = ($2 == version); next }
    inside && /^- / { if (item != "") print item; item = substr($0, 3); next }
    inside && /^  / && NF { sub(/^ +/, ""); item = item " " $0 }
    END { if (item != "") print item }' CHANGELOG.md |
    while IFS= read -r item; do
      fold -s -w 74 <<<"$item" | sed -e 's/ *$//' -e '1s/^/  * /' -e '2,$s/^/    /'
    done
  echo
  echo " -- $maintainer  $(date -u -R -d "@$SOURCE_DATE_EPOCH")"
} >"$doc/changelog"
gzip -9 -n "$doc/changelog"

# The dependencies as dpkg-shlibdeps finds them in the programs (the C library alone, since the
# C++ runtime is linked in); it reads the package's name from a control file.
shlibs=$stage/shlibdeps
rm -rf "$shlibs"
mkdir -p "$shlibs/debian"
printf 'Source: sismova\n\nPackage: sismova\nArchitecture: amd64\n' >"$shlibs/debian/control"
depends=$(cd "$shlibs" && dpkg-shlibdeps -O "$OLDPWD/$root/usr/bin/sismova-convert" \
  "$OLDPWD/$root/usr/bin/sismova-quality" "$OLDPWD/$root/usr/bin/sismova-make-samples" |
  sed -n 's/^shlibs:Depends=//p')
[[ -n $depends ]] || {
  echo "package.sh: dpkg-shlibdeps found no dependencies" >&2
  exit 1
}
installed_size=$(du -k -s --apparent-size "$root/usr" | cut -f1)
cat >"$root/DEBIAN/control" <<EOF
Package: sismova
Version: $version
Architecture: amd64
Maintainer: $maintainer
Installed-Size: $installed_size
Depends: $depends
Section: science
Priority: optional
Description: converter of seismic recorder files into MiniSEED
 Sismova converts the data files of a three-component seismic recorder into
 MiniSEED: every recorder file under a folder becomes three files, one per
 component, of 4096-byte records compressed with Steim-1, or day files of an
 SDS archive.
 .
 sismova-convert is the converter, with a read-back check of its outputs, a
 quick-look picture of each file and a report of the batch; sismova-quality
 gives the quality metrics and availability of an SDS archive, whatever wrote
 it; sismova-make-samples writes synthetic recorder files to try it on.
EOF
(cd "$root" && find usr -type f -printf '%P\n' | LC_ALL=C sort | sed 's#^#usr/#' |
  xargs md5sum) >"$root/DEBIAN/md5sums"
find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
chmod 0755 "$root"/usr/bin/*
find "$root" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
dpkg-deb --root-owner-group -Zxz --build "$root" "dist/sismova_${version}_amd64.deb" >/dev/null

git archive --format=tar.gz --prefix="sismova-$version/" -o "dist/sismova-$version.tar.gz" HEAD
if [[ -n $(git status --porcelain --untracked-files=no) ]]; then
  echo "package.sh: note: the source tarball holds the last commit, not the changes not committed" >&2
fi

(cd dist && sha256sum "${packages[@]}" >SHA256SUMS)

echo "Packages of Sismova $version in dist/:"
(cd dist && ls -l "${packages[@]}" SHA256SUMS)
