#!/usr/bin/env bash
# Builds the Windows Installer package from a Windows build:
#   packaging/package.sh BIN_DIR VERSION VERSION_CODE OUT_DIR
# Writes OUT_DIR/Quillmoor-VERSION-x64.msi and its SHA-256 beside it.
set -euo pipefail

bin="$1" version="$2" code="$3" out="$4"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
msi="$out/Quillmoor-$version-x64.msi"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

case "$version" in
  *[!0-9.]*|"") echo "package: version text must be digits and dots: $version" >&2; exit 1 ;;
esac
mkdir -p "$out"
# wixl looks for the files relative to the folder it runs in.
for f in qorin.exe qorin-winui.exe qorin-install-wait.exe; do
  [ -f "$bin/$f" ] || { echo "package: $bin/$f is missing; build the Windows programs first" >&2; exit 1; }
done
(cd "$bin" && wixl -a x64 -D Version="$version" -D VersionCode="$code" -o "$work/q.msi" "$here/quillmoor.wxs")

# Simplified-Chinese code page, then the names users see.
printf '\r\n\r\n936\t_ForceCodepage\r\n' >"$work/_ForceCodepage.idt"
msibuild "$work/q.msi" -i "$work/_ForceCodepage.idt"
name='Lumaren（Quillmoor）'
msibuild "$work/q.msi" -q "UPDATE \`Property\` SET \`Value\`='$name' WHERE \`Property\`='ProductName'"
msibuild "$work/q.msi" -q "UPDATE \`Shortcut\` SET \`Name\`='$name', \`Description\`='不懂代码也能写程序' WHERE \`Shortcut\`='StartMenuShortcut'"
# The update path reinstalls the same version text with a newer version
# code: an equal version counts as an upgrade, not as a downgrade.
# Attributes are part of the table's key, so the table is rewritten whole:
# 513 = migrate features + maximum version inclusive; 0 = minimum exclusive.
msiinfo export "$work/q.msi" Upgrade |
  awk -F'\t' 'BEGIN { OFS = "\t" }
    { sub(/\r$/, "") }
    NR > 3 && $7 == "WIX_UPGRADE_DETECTED" { $5 = 513 }
    NR > 3 && $7 == "WIX_DOWNGRADE_DETECTED" { $5 = 0 }
    { printf "%s\r\n", $0 }' >"$work/Upgrade.idt"
msibuild "$work/q.msi" -i "$work/Upgrade.idt"

# The wait before the installer checks for files in use: a program stored in
# the package (type 2), run synchronously, its exit status ignored (+64).
printf 'Action\tType\tSource\tTarget\tExtendedType\r\ns72\ti2\tS72\tS255\tI4\r\nCustomAction\tAction\r\n' >"$work/CustomAction.idt"
printf 'WaitForProgramsToClose\t66\tInstallWait\t"[INSTALLDIR]qorin-winui.exe" "[INSTALLDIR]qorin.exe"\t\r\n' >>"$work/CustomAction.idt"
msibuild "$work/q.msi" -i "$work/CustomAction.idt"

mv "$work/q.msi" "$msi"
(cd "$out" && sha256sum "$(basename "$msi")" >"$(basename "$msi").sha256")
echo "$msi"
