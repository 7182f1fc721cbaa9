#!/usr/bin/env bash
# The packages as their users meet them. Builds them with scripts/package.sh, then:
#   - each zip holds exactly its six files, README.txt (and the licence texts) with CR LF line
#     ends, and every program's version resource gives the project's version;
#   - the 64-bit zip, unpacked into a fresh folder, runs there under Wine: sismova-convert.exe and
#     sismova-pick-folder.exe say their version, sismova-convert.exe converts the sample tree into
#     the native build's files byte for byte, and the window opens, converts the same tree into the
#     same files and closes (the 32-bit programs are built, not run: this Wine runs 64-bit ones);
#   - each installer holds the zip's six files, the Start menu shortcut, both PATH entries and the
#     upgrade rows; the 64-bit one, in a fresh Wine prefix, installs per user with
#     `msiexec /i … /qn`: the files, the shortcut, the user's PATH entry and the Add/Remove
#     Programs entry are there, the installed window opens and closes, sismova-convert.exe says
#     its version from the installed folder and through PATH; the same package again changes
#     nothing; a build of a later version replaces it (one entry, the new version); an earlier
#     version is refused; `msiexec /x` leaves nothing behind; then the same per machine
#     (ALLUSERS=1): Program Files and the machine's PATH;
#   - the Debian package holds exactly its files, depends on the C library alone and passes
#     lintian; extracted into a scratch root, its programs say their version, write the sample
#     tree and convert it into the native build's files byte for byte, and its manual pages read
#     without a warning;
#   - the source tarball holds the files of the commit, under sismova-VERSION/;
#   - SHA256SUMS gives the six packages' sums.
#
#   tests/package/run.sh NATIVE_BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/../.."
native=$(realpath "$1")

bash scripts/package.sh
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/release/CMakeCache.txt)
# The window's driver is a test program: it is not in any package.
cmake --no-warn-unused-cli -S . -B build/win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DSISMOVA_TESTS=ON -DSISMOVA_WERROR=ON >/dev/null
cmake --build build/win64 -j "$(nproc)" --target sismova-drive-window

source tests/windows/wine_env.sh
work=$(mktemp -d)
trap 'wine_env_stop; rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}
# Checks that `$2` printed exactly `$3` (Windows' CR LF taken as LF).
expect_output() {
  local got
  got=$(tr -d '\r' <"$2")
  [[ $got == "$3" ]] || fail "$1: printed '$got', not '$3'"
}

# The sample tree, and its conversion by the native build, which the native tests check with
# libmseed: every package's programs must write these files, byte for byte.
"$native/tools/sismova-make-samples" "$work/samples" >/dev/null
mkdir -p "$work/native"
native_status=0
"$native/cli/sismova-convert" --network XY --channel HH "$work/samples" "$work/native" >/dev/null \
  2>&1 || native_status=$?
[[ -n $(find "$work/native" -type f) ]] || fail "the native build converted nothing"

# --- The zips.
for bits in 64 32; do
  zip=dist/sismova-$version-win$bits.zip
  listed=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
  expected="LICENSE.txt NOTICE.txt README.txt sismova-convert.exe sismova-pick-folder.exe sismova-quality.exe sismova.exe "
  [[ $listed == "$expected" ]] || fail "$zip holds '$listed', not '$expected'"
  mkdir -p "$work/win$bits"
  unzip -q "$zip" -d "$work/win$bits"
  for text in README.txt LICENSE.txt NOTICE.txt; do
    # Every line ends with CR LF: no LF without its CR before it, and an LF at the end.
    if [[ ! -s $work/win$bits/$text || $(tail -c 2 "$work/win$bits/$text" | od -An -tx1) != " 0d 0a" ]] ||
      grep -q -e $'[^\r]$' -e '^$' "$work/win$bits/$text"; then
      fail "$zip: $text is empty or has a line without CR LF"
    fi
  done
  cmp -s <(tr -d '\r' <"$work/win$bits/LICENSE.txt") LICENSE || fail "$zip: LICENSE.txt is not LICENSE"
  cmp -s <(tr -d '\r' <"$work/win$bits/NOTICE.txt") NOTICE || fail "$zip: NOTICE.txt is not NOTICE"
  grep -q "Sismova $version for $bits-bit Windows" "$work/win$bits/README.txt" ||
    fail "$zip: README.txt does not name the version and the Windows it is for"
  for program in sismova sismova-convert sismova-quality sismova-pick-folder; do
    exe=$work/win$bits/$program.exe
    # The version resource's strings are UTF-16: each key, then its value.
    resource=$(strings -el "$exe")
    for key in FileVersion ProductVersion; do
      value=$(grep -A1 -x "$key" <<<"$resource" | sed -n 2p)
      [[ $value == "$version" ]] || fail "$zip: $program.exe's $key is '$value', not $version"
    done
    value=$(grep -A1 -x OriginalFilename <<<"$resource" | sed -n 2p)
    [[ $value == "$program.exe" ]] || fail "$zip: $program.exe's OriginalFilename is '$value'"
    # The numbers Windows compares: VS_FIXEDFILEINFO, after its signature 0xFEEF04BD, holds
    # dwFileVersionMS (minor, then major, in 16-bit halves) and dwFileVersionLS (build, patch).
    offset=$(LC_ALL=C grep -m1 -obUaP '\xbd\x04\xef\xfe' "$exe" | cut -d: -f1 || true)
    if [[ -z $offset ]]; then
      fail "$zip: $program.exe has no version resource"
    else
      read -r minor major build patch < <(od -An -tu2 -j $((offset + 8)) -N8 "$exe")
      [[ $major.$minor.$patch.$build == "$version.0" ]] ||
        fail "$zip: $program.exe's file version is $major.$minor.$patch.$build, not $version.0"
    fi
  done
done

# --- The 64-bit programs run from the unpacked folder.
wine_env_start "$PWD/build/wineprefix"
unpacked=$work/win64
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
wine "$unpacked/sismova-convert.exe" --version >"$work/convert-version.txt" </dev/null ||
  fail "sismova-convert.exe --version failed"
expect_output "sismova-convert.exe --version" "$work/convert-version.txt" "sismova-convert $version"
wine "$unpacked/sismova-quality.exe" --version >"$work/quality-version.txt" </dev/null ||
  fail "sismova-quality.exe --version failed"
expect_output "sismova-quality.exe --version" "$work/quality-version.txt" "sismova-quality $version"
wine "$unpacked/sismova-pick-folder.exe" --version >"$work/picker-version.txt" </dev/null ||
  fail "sismova-pick-folder.exe --version failed"
expect_output "sismova-pick-folder.exe --version" "$work/picker-version.txt" \
  "sismova-pick-folder $version"

mkdir -p "$work/zip-convert"
status=0
wine "$unpacked/sismova-convert.exe" --network XY --channel HH "$(windows_path "$work/samples")" \
  "$(windows_path "$work/zip-convert")" >/dev/null 2>"$work/zip-convert.err" </dev/null || status=$?
[[ $status == "$native_status" ]] ||
  fail "sismova-convert.exe from the zip ended with $status, the native build with $native_status"
diff -r "$work/native" "$work/zip-convert" >/dev/null ||
  fail "sismova-convert.exe from the zip wrote other files than the native build"

mkdir -p "$work/zip-window"
wine "$unpacked/sismova.exe" </dev/null &
window=$!
# A box the batch shows would wait for a click: the time-outs end the test instead.
timeout 300 wine build/win64/tests/windows/sismova-drive-window.exe convert \
  "$(windows_path "$work/samples")" "$(windows_path "$work/zip-window")" >"$work/drive.txt" \
  </dev/null || fail "the window from the zip did not open or did not finish its batch"
timeout 60 wine build/win64/tests/windows/sismova-drive-window.exe exit </dev/null ||
  fail "the window from the zip could not be closed"
for _ in $(seq 300); do
  kill -0 "$window" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$window" 2>/dev/null; then
  fail "sismova.exe from the zip was still open 30 s after Exit"
  wineserver -k
fi
status=0
wait "$window" || status=$?
[[ $status == 0 ]] || fail "sismova.exe from the zip ended with $status"
diff -r "$work/native" "$work/zip-window" >/dev/null ||
  fail "the window from the zip wrote other files than the native build"
wine_env_stop

# --- The installers.
for bits in 64 32; do
  msi=dist/sismova-$version-win$bits.msi
  [[ $bits == 64 ]] && template="x64;1033" || template="Intel;1033"
  summary=$(msiinfo suminfo "$msi" | tr -d '\r')
  grep -q -x "Template: $template" <<<"$summary" || fail "$msi is not for $template"
  # Word count 10: compressed (2), and no administrator rights needed (8).
  grep -q -x "Source: 10 (a)" <<<"$summary" || fail "$msi asks for administrator rights"
  table() { msiinfo export "$msi" "$1" | tail -n +4 | tr -d '\r'; }
  # The File table's names are "SHORT|long" or the long name alone.
  listed=$(table File | cut -f3 | sed 's/.*|//' | sort | tr '\n' ' ')
  expected="LICENSE.txt NOTICE.txt README.txt sismova-convert.exe sismova-pick-folder.exe sismova-quality.exe sismova.exe "
  [[ $listed == "$expected" ]] || fail "$msi holds '$listed', not '$expected'"
  property() { table Property | awk -F'\t' -v name="$1" '$1 == name { print $2 }'; }
  [[ $(property ProductVersion) == "$version" ]] || fail "$msi: ProductVersion is not $version"
  [[ $(property Manufacturer) == "Sismova developers" ]] || fail "$msi: no publisher"
  [[ $(property UpgradeCode) == "{2E70B5CB-6CA4-491B-840C-C49C8822A325}" ]] ||
    fail "$msi: the upgrade code is '$(property UpgradeCode)'"
  [[ -z $(property ALLUSERS) ]] || fail "$msi: ALLUSERS is set: not per user by default"
  table Shortcut | grep -q -P '^\w+\tProgramMenuFolder\tSismova Data Converter\t\w+\t\[INSTALLDIR\]sismova\.exe\t' ||
    fail "$msi: no Start menu shortcut \"Sismova Data Converter\" to sismova.exe"
  [[ $(table Environment | cut -f2,3 | sort | tr '\t\n' ' |') == "=-*PATH [~];[INSTALLDIR]|=-PATH [~];[INSTALLDIR]|" ]] ||
    fail "$msi: the PATH entries are not the user's and the machine's"
  attributes=$(table Component | cut -f4 | sort -u | tr '\n' ' ')
  [[ $bits == 64 && $attributes == "256 260 " || $bits == 32 && $attributes == "0 4 " ]] ||
    fail "$msi: component attributes '$attributes' for $bits bits"
  msiextract -C "$work/msi$bits" "$msi" >/dev/null || fail "msiextract cannot unpack $msi"
  readme=$(find "$work/msi$bits" -name README.txt)
  if [[ -z $readme ]] || ! grep -q "Sismova $version for $bits-bit Windows" "$readme" ||
    ! grep -q "in the Start menu" "$readme" || grep -q "unpack" "$readme"; then
    fail "$msi: README.txt does not name the version, the Windows it is for and the Start menu"
  fi
  for file in sismova.exe sismova-convert.exe sismova-quality.exe sismova-pick-folder.exe LICENSE.txt NOTICE.txt; do
    cmp -s "$(find "$work/msi$bits" -name "$file")" "$work/win$bits/$file" ||
      fail "$msi: $file is not the zip's"
  done
done

# The Add/Remove Programs entries named Sismova, one line each: key, version, publisher, folder.
# Wine keeps a per-user install's entry under HKEY_LOCAL_MACHINE; Windows under the user's.
arp_entries() {
  local root
  for root in HKLM HKCU; do
    wine reg query "$root\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall" /s \
      </dev/null 2>/dev/null | tr -d '\r' || true
  done | awk -F'    ' '
    function flush() { if (name == "Sismova") print key "\t" version "\t" publisher "\t" location }
    /^HKEY/ { flush(); key = $0; name = version = publisher = location = ""; next }
    $2 == "DisplayName" { name = $4 }
    $2 == "DisplayVersion" { version = $4 }
    $2 == "Publisher" { publisher = $4 }
    $2 == "InstallLocation" { location = $4 }
    END { flush() }'
}
user_path() { wine reg query 'HKCU\Environment' /v PATH </dev/null 2>/dev/null | tr -d '\r' || true; }
machine_path() {
  wine reg query 'HKLM\System\CurrentControlSet\Control\Session Manager\Environment' /v PATH \
    </dev/null 2>/dev/null | tr -d '\r' || true
}
# The entries of a PATH value as `reg query` prints it, one a line, empty ones left out.
path_entries() { tr ';' '\n' <<<"${1##*REG_*SZ    }" | grep -v '^$' || true; }
# How often `$2` names folder `$1` as one of its entries.
path_count() { tr ';' '\n' <<<"${2##*REG_*SZ    }" | grep -c -F -x -i "$1" || true; }

# Checks the install of version `$2` (`$1` names the round): one entry, its folder with the six
# files, the shortcut to the installed window, the folder once on the PATH `$3` (user or
# machine) and not on the other. Sets `installed` to the folder (Windows and Linux paths).
expect_installed() {
  local round=$1 expectedVersion=$2 scope=$3 entries
  entries=$(arp_entries)
  if [[ $(wc -l <<<"$entries") != 1 || -z $entries ]]; then
    fail "$round: Add/Remove Programs has $(grep -c . <<<"$entries") Sismova entries, not one"
  fi
  IFS=$'\t' read -r _ entryVersion entryPublisher installed <<<"$(head -n1 <<<"$entries")"
  [[ $entryVersion == "$expectedVersion" ]] ||
    fail "$round: the entry gives version '$entryVersion', not $expectedVersion"
  [[ $entryPublisher == "Sismova developers" ]] || fail "$round: the entry's publisher is '$entryPublisher'"
  installedUnix=$(winepath -u "$installed" 2>/dev/null)
  local listed
  listed=$(cd "$installedUnix" 2>/dev/null && find . -type f -printf '%P\n' | sort | tr '\n' ' ')
  [[ $listed == "$expected" ]] || fail "$round: '$installed' holds '$listed', not '$expected'"
  local shortcuts
  shortcuts=$(find "$WINEPREFIX/drive_c" -name 'Sismova Data Converter.lnk')
  if [[ $(grep -c . <<<"$shortcuts") != 1 ]]; then
    fail "$round: $(grep -c . <<<"$shortcuts") Start menu shortcuts, not one"
  elif [[ $shortcuts != */Start\ Menu/Programs/* ]] ||
    ! strings "$shortcuts" | grep -q -x -F "${installed}sismova.exe"; then
    fail "$round: the shortcut $shortcuts does not start ${installed}sismova.exe"
  fi
  local user machine
  user=$(path_count "$installed" "$(user_path)")
  machine=$(path_count "$installed" "$(machine_path)")
  if [[ $scope == user && ($user != 1 || $machine != 0) || $scope == machine && ($user != 0 || $machine != 1) ]]; then
    fail "$round: the folder is $user time(s) on the user's PATH and $machine on the machine's"
  fi
}

# Checks that nothing of ours is left: no entry, no folder, no shortcut, no PATH entry, no key.
expect_removed() {
  local round=$1 folderUnix
  [[ -z $(arp_entries) ]] || fail "$round: an Add/Remove Programs entry is left"
  folderUnix=$(winepath -u "$installed" 2>/dev/null)
  [[ -n $folderUnix && ! -e $folderUnix ]] || fail "$round: $installed is left"
  [[ -z $(find "$WINEPREFIX/drive_c" -name 'Sismova Data Converter.lnk') ]] ||
    fail "$round: the Start menu shortcut is left"
  # Wine's removal leaves the separator before our entry: the entries count.
  if [[ $(path_entries "$(user_path)") != "$user_path_before" ||
    $(path_entries "$(machine_path)") != "$machine_path_before" ]]; then
    fail "$round: PATH is not as before the install"
  fi
  for root in HKCU HKLM; do
    if wine reg query "$root\\Software\\Sismova" </dev/null >/dev/null 2>&1; then
      fail "$round: $root\\Software\\Sismova is left"
    fi
  done
}

msi=$(windows_path "$PWD/dist/sismova-$version-win64.msi")
# A later version from the same programs, as the next release would be.
IFS=. read -r major minor patch <<<"$version"
later=$major.$minor.$((patch + 1))
bash scripts/make-msi.sh build/package/msi-win64 64 "$later" "$work/sismova-$later-win64.msi"
later_msi=$(windows_path "$work/sismova-$later-win64.msi")
expected="LICENSE.txt NOTICE.txt README.txt sismova-convert.exe sismova-pick-folder.exe sismova-quality.exe sismova.exe "

wine_env_start "$work/msi-prefix"
user_path_before=$(path_entries "$(user_path)")
machine_path_before=$(path_entries "$(machine_path)")
wine msiexec /i "$msi" /qn </dev/null || fail "msiexec /i $msi /qn failed"
expect_installed "per-user install" "$version" user
[[ $installed == C:\\users\\*\\AppData\\Local\\Programs\\Sismova\\ ]] ||
  fail "the per-user install went to '$installed', not the user's local programs folder"
wine "$installed\\sismova-convert.exe" --version >"$work/installed-version.txt" </dev/null ||
  fail "the installed sismova-convert.exe --version failed"
expect_output "installed sismova-convert.exe --version" "$work/installed-version.txt" \
  "sismova-convert $version"
# A new command prompt finds it through PATH.
wine cmd /c sismova-convert.exe --version >"$work/path-version.txt" </dev/null ||
  fail "sismova-convert.exe --version through PATH failed"
expect_output "sismova-convert.exe --version through PATH" "$work/path-version.txt" \
  "sismova-convert $version"
wine "$installed\\sismova.exe" </dev/null &
window=$!
timeout 60 wine build/win64/tests/windows/sismova-drive-window.exe exit </dev/null ||
  fail "the installed window did not open, or could not be closed"
for _ in $(seq 300); do
  kill -0 "$window" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$window" 2>/dev/null; then
  fail "the installed sismova.exe was still open 30 s after Exit"
  kill "$window"
fi
status=0
wait "$window" || status=$?
[[ $status == 0 ]] || fail "the installed sismova.exe ended with $status"

wine msiexec /i "$msi" /qn </dev/null || fail "installing the same package again failed"
expect_installed "the same package again" "$version" user
wine msiexec /i "$later_msi" /qn </dev/null || fail "msiexec /i of version $later failed"
expect_installed "upgrade to $later" "$later" user
wine "$installed\\sismova-convert.exe" --version >"$work/upgraded-version.txt" </dev/null ||
  fail "sismova-convert.exe --version failed after the upgrade"
status=0
wine msiexec /i "$msi" /qn </dev/null || status=$?
[[ $status != 0 ]] || fail "installing $version over $later was not refused"
expect_installed "$version refused over $later" "$later" user
wine msiexec /x "$later_msi" /qn </dev/null || fail "msiexec /x failed"
expect_removed "per-user removal"

wine msiexec /i "$msi" /qn ALLUSERS=1 </dev/null || fail "msiexec /i $msi /qn ALLUSERS=1 failed"
expect_installed "per-machine install" "$version" machine
[[ $installed == 'C:\Program Files\Sismova\' ]] ||
  fail "the per-machine install went to '$installed', not C:\\Program Files\\Sismova\\"
wine "$installed\\sismova-convert.exe" --version >"$work/machine-version.txt" </dev/null ||
  fail "sismova-convert.exe --version failed after the per-machine install"
expect_output "per-machine sismova-convert.exe --version" "$work/machine-version.txt" \
  "sismova-convert $version"
wine msiexec /x "$msi" /qn </dev/null || fail "msiexec /x of the per-machine install failed"
expect_removed "per-machine removal"
wine_env_stop

# --- The Debian package.
deb=dist/sismova_${version}_amd64.deb
listed=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort | tr '\n' ' ')
expected="./usr/bin/sismova-convert ./usr/bin/sismova-make-samples ./usr/bin/sismova-quality"
expected+=" ./usr/share/doc/sismova/changelog.gz ./usr/share/doc/sismova/copyright"
expected+=" ./usr/share/man/man1/sismova-convert.1.gz ./usr/share/man/man1/sismova-make-samples.1.gz"
expected+=" ./usr/share/man/man1/sismova-quality.1.gz "
[[ $listed == "$expected" ]] || fail "$deb holds '$listed', not '$expected'"
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "$deb: Version is not $version"
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends =~ ^libc6\ \(\>=\ [0-9.]+\)$ ]] || fail "$deb depends on '$depends', not on libc6 alone"
if ! lintian --fail-on error "$deb" >"$work/lintian.txt" 2>&1; then
  cat "$work/lintian.txt"
  fail "lintian found errors in $deb"
fi

root=$work/root
dpkg-deb -x "$deb" "$root"
for program in sismova-convert sismova-quality sismova-make-samples; do
  "$root/usr/bin/$program" --version >"$work/$program-version.txt" || fail "$program --version failed"
  expect_output "$program --version" "$work/$program-version.txt" "$program $version"
  page=$root/usr/share/man/man1/$program.1.gz
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  [[ -z $warnings ]] || fail "man -l $program.1.gz warns: $warnings"
  rendered=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null)
  if ! grep -q "^NAME" <<<"$rendered" || ! grep -q -- "--version" <<<"$rendered" ||
    ! grep -q "$program - " <<<"$rendered"; then
    fail "man -l $program.1.gz lacks its name or its options"
  fi
done
grep -q -- "--network" <(LC_ALL=C.UTF-8 man -l "$root/usr/share/man/man1/sismova-convert.1.gz") ||
  fail "sismova-convert's manual page does not give --network"
# The pages as a user reads them: each paragraph on one line, its spaces squeezed. A command of
# the help's examples stands in one paragraph, the synopsis holds every usage line and no more,
# and groff adds no hyphen (U+2010) inside an option, a path or a command.
paragraphs() {
  LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$root/usr/share/man/man1/$1.1.gz" 2>/dev/null |
    awk 'NF { $1 = $1; line = line (line == "" ? "" : " ") $0; next }
         line != "" { print line; line = "" } END { if (line != "") print line }'
}
paragraphs sismova-convert >"$work/convert-man.txt"
for example in "sismova-convert --network XY --channel HH recordings mseed" \
  "sismova-convert --layout sds --network XY --channel HH recordings archive"; do
  grep -qxF -e "$example" -e "Example: $example" "$work/convert-man.txt" ||
    fail "sismova-convert(1) does not give '$example' as one block"
done
paragraphs sismova-make-samples >"$work/samples-man.txt"
grep -qxF "SYNOPSIS sismova-make-samples FOLDER [OPTIONS] sismova-make-samples FOLDER --max-size" \
  "$work/samples-man.txt" ||
  fail "sismova-make-samples(1)'s SYNOPSIS is not its usage lines: $(grep '^SYNOPSIS' "$work/samples-man.txt")"
grep -qx "DESCRIPTION Writes synthetic .*" "$work/samples-man.txt" ||
  fail "sismova-make-samples(1)'s DESCRIPTION does not begin with what it does"
if grep -q "‐" "$work/convert-man.txt" "$work/samples-man.txt"; then
  fail "a manual page has hyphens groff added: $(grep -h "‐" "$work/convert-man.txt" "$work/samples-man.txt" | head -3)"
fi
grep -q "^License: Apache-2.0" "$root/usr/share/doc/sismova/copyright" ||
  fail "the copyright file does not give the Apache licence"

"$root/usr/bin/sismova-make-samples" "$work/deb-samples" >/dev/null ||
  fail "sismova-make-samples from the package failed"
diff -r "$work/samples" "$work/deb-samples" >/dev/null ||
  fail "sismova-make-samples from the package wrote another sample tree"
mkdir -p "$work/deb-convert"
status=0
"$root/usr/bin/sismova-convert" --network XY --channel HH "$work/deb-samples" "$work/deb-convert" \
  >/dev/null 2>&1 || status=$?
[[ $status == "$native_status" ]] ||
  fail "sismova-convert from the package ended with $status, the native build with $native_status"
diff -r "$work/native" "$work/deb-convert" >/dev/null ||
  fail "sismova-convert from the package wrote other files than the native build"

(cd dist && sha256sum --quiet -c SHA256SUMS) || fail "dist/SHA256SUMS does not match the packages"
[[ $(wc -l <dist/SHA256SUMS) == 6 ]] || fail "dist/SHA256SUMS does not sum the six packages"

# --- The source tarball.
tarball=dist/sismova-$version.tar.gz
diff <(tar -tzf "$tarball" | grep -v '/$' | sort) \
  <(git ls-tree -r --name-only HEAD | sed "s#^#sismova-$version/#" | sort) >/dev/null ||
  fail "$tarball does not hold the files of the commit"

if ((failures)); then
  echo "$failures package check(s) failed" >&2
  exit 1
fi
echo "Packages of Sismova $version: both zips hold their six files; the 64-bit programs ran from" \
  "the unpacked zip under Wine and the package's programs from a scratch root, and converted the" \
  "sample tree byte for byte as the native build; the 64-bit installer installed per user and per" \
  "machine, upgraded and removed itself under Wine; lintian found no error"
