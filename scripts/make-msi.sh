#!/usr/bin/env bash
# Builds the Windows installer from packaging/sismova.wxs with Debian's wixl (msitools), from a
# folder holding the seven files of the zip (sismova.exe, sismova-convert.exe, sismova-quality.exe,
# sismova-pick-folder.exe, README.txt, LICENSE.txt, NOTICE.txt). scripts/package.sh calls it for
# both zips' files; the package test also calls it for a later version, to upgrade to.
#
#   scripts/make-msi.sh FILES BITS VERSION OUTPUT.msi
#
# wixl 0.101 takes a subset of WiX 3 with no Environment element, no component conditions and no
# 64-bit component mark, writes Root="HKMU" as root 4, which Windows Installer does not know (it is
# -1), and its MajorUpgrade replaces older versions only. msibuild (msitools)
# edits the built database with SQL for those: the PATH entries (Environment table and the two
# standard actions), the conditions that pick the user's or the machine's PATH, the 64-bit marks
# (components and registry searches), the HKMU root, the searched properties kept for a per-machine install's
# elevated part, and an upgrade row that also takes the same version (the other architecture's
# package of it).
set -euo pipefail
cd "$(dirname "$0")/.."

if (($# != 4)); then
  echo "usage: $0 FILES BITS VERSION OUTPUT.msi" >&2
  exit 2
fi
files=$1 bits=$2 version=$3 output=$4
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || {
  echo "make-msi.sh: '$version' is not MAJOR.MINOR.PATCH" >&2
  exit 1
}
case $bits in
  64) arch=x64 programFiles=ProgramFiles64Folder ;;
  32) arch=x86 programFiles=ProgramFilesFolder ;;
  *)
    echo "make-msi.sh: BITS is 64 or 32, not '$bits'" >&2
    exit 1
    ;;
esac
for file in sismova.exe sismova-convert.exe sismova-quality.exe sismova-pick-folder.exe README.txt \
  LICENSE.txt NOTICE.txt; do
  [[ -s $files/$file ]] || {
    echo "make-msi.sh: $files/$file is missing" >&2
    exit 1
  }
done

# A code that never changes for one name: a name-based (version 5 style) UUID from its SHA-1.
guid() {
  local hash
  hash=$(printf 'sismova installer: %s' "$1" | sha1sum)
  printf '%s-%s-5%s-%x%s-%s' "${hash:0:8}" "${hash:8:4}" "${hash:13:3}" \
    $(((0x${hash:16:1} & 3) | 8)) "${hash:17:3}" "${hash:20:12}" | tr a-f A-F
}

defines=(-D "Version=$version" -D "Bits=$bits" -D "ProgramFilesFolder=$programFiles"
  -D "ProductCode=$(guid "product $bits $version")" -D "Files=$(realpath --relative-to=. "$files")"
  -D "Icon=ui/res/sismova.ico")
components=(Window CommandLine ArchiveQuality FolderPicker Readme License Notice UserPath MachinePath
  StartMenu)
for component in "${components[@]}"; do
  defines+=(-D "Guid$component=$(guid "component $bits $component")")
done

mkdir -p "$(dirname "$output")"
rm -f "$output"
wixl --arch "$arch" "${defines[@]}" -o "$output" packaging/sismova.wxs

queries=(
  'CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL
    LOCALIZABLE, `Value` CHAR(255) LOCALIZABLE, `Component_` CHAR(72) NOT NULL
    PRIMARY KEY `Environment`)'
  # "=-" sets the variable at install and takes our part out again at removal, "*" names the
  # machine's variable, "[~];" appends to what is there.
  'INSERT INTO `Environment` (`Environment`, `Name`, `Value`, `Component_`)
    VALUES ('"'UserPath', '=-PATH', '[~];[INSTALLDIR]', 'UserPath'"')'
  'INSERT INTO `Environment` (`Environment`, `Name`, `Value`, `Component_`)
    VALUES ('"'MachinePath', '=-*PATH', '[~];[INSTALLDIR]', 'MachinePath'"')'
  'INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`)
    VALUES ('"'RemoveEnvironmentStrings'"', 3300)'
  'INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`)
    VALUES ('"'WriteEnvironmentStrings'"', 5200)'
  # HKEY_CURRENT_USER per user, HKEY_LOCAL_MACHINE per machine.
  'UPDATE `Registry` SET `Root` = -1 WHERE `Root` = 4'
  'UPDATE `Component` SET `Condition` = '"'NOT ALLUSERS'"' WHERE `Component` = '"'UserPath'"
  'UPDATE `Component` SET `Condition` = '"'ALLUSERS'"' WHERE `Component` = '"'MachinePath'"
  # Versions up to this one, this one included, are replaced (Attributes: migrate the feature
  # states 1, include the maximum 512); the key column cannot be updated, so the row is replaced.
  'UPDATE `Property` SET `Value` = '"'MACHINEFOLDER;USERFOLDER;WIX_DOWNGRADE_DETECTED;WIX_UPGRADE_DETECTED'"'
    WHERE `Property` = '"'SecureCustomProperties'"
  'DELETE FROM `Upgrade` WHERE `ActionProperty` = '"'WIX_UPGRADE_DETECTED'"
  'INSERT INTO `Upgrade` (`UpgradeCode`, `VersionMax`, `Language`, `Attributes`, `ActionProperty`)
    VALUES ('"'{2E70B5CB-6CA4-491B-840C-C49C8822A325}', '$version', '', 513,
    'WIX_UPGRADE_DETECTED'"')'
)
if [[ $bits == 64 ]]; then
  # msidbComponentAttributes64bit (256) beside each component's other attributes.
  while IFS=$'\t' read -r component attributes; do
    queries+=("UPDATE \`Component\` SET \`Attributes\` = $((attributes | 256))
      WHERE \`Component\` = '$component'")
  done < <(msiinfo export "$output" Component | tail -n +4 | cut -f1,4)
  # msidbLocatorType64bit (16): the installed folder is looked for in the 64-bit registry view.
  queries+=('UPDATE `RegLocator` SET `Type` = 18')
fi
arguments=()
for query in "${queries[@]}"; do arguments+=(-q "$query"); done
msibuild "$output" "${arguments[@]}"
