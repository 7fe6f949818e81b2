#!/usr/bin/env bash
# Builds the Windows Installer package from a Windows build:
#   packaging/package.sh BIN_DIR VERSION VERSION_CODE OUT_DIR
# Writes OUT_DIR/Quillmoor-VERSION-x64.msi and its SHA-256 beside it.
#
# Optional signing, from the environment:
#   QORIN_SIGN_PFX, QORIN_SIGN_PFX_PASSWORD   code-sign the three programs and
#                                             the package (osslsigncode, SHA-256)
#   QORIN_SIGN_TIMESTAMP_URL                  an RFC 3161 time-stamp server
#   QORIN_UPDATE_SIGNING_KEY                  a P-256 private key (PEM) file:
#                                             writes the update signature .sig
set -euo pipefail

bin="$1" version="$2" code="$3" out="$4"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
msi="$out/Quillmoor-$version-x64.msi"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

case "$version" in
  *[!0-9.]*|"") echo "package: version text must be digits and dots: $version" >&2; exit 1 ;;
esac
mkdir -p "$out" "$work/files"
# The programs are copied, so signing never changes the build's own files.
for f in qorin.exe qorin-winui.exe qorin-install-wait.exe; do
  [ -f "$bin/$f" ] || { echo "package: $bin/$f is missing; build the Windows programs first" >&2; exit 1; }
  cp "$bin/$f" "$work/files/$f"
done

# Code signing. The password reaches osslsigncode through a file only this
# user can read, never through its command line.
codesign() { :; }
if [ -n "${QORIN_SIGN_PFX:-}" ]; then
  [ -f "$QORIN_SIGN_PFX" ] || { echo "package: QORIN_SIGN_PFX names no file: $QORIN_SIGN_PFX" >&2; exit 1; }
  (umask 077 && printf '%s' "${QORIN_SIGN_PFX_PASSWORD:-}" >"$work/pfx-password")
  codesign() {  # codesign FILE
    local ts=()
    [ -n "${QORIN_SIGN_TIMESTAMP_URL:-}" ] && ts=(-ts "$QORIN_SIGN_TIMESTAMP_URL")
    osslsigncode sign -pkcs12 "$QORIN_SIGN_PFX" -readpass "$work/pfx-password" -h sha256 "${ts[@]}" \
      -n 'Lumaren (Quillmoor)' -in "$1" -out "$1.signed" >/dev/null || {
      echo "package: code-signing $(basename "$1") failed" >&2
      exit 1
    }
    mv "$1.signed" "$1"
  }
  # Signed before packing, so the installed files carry the signature.
  for f in qorin.exe qorin-winui.exe qorin-install-wait.exe; do codesign "$work/files/$f"; done
else
  echo "package: no code-signing certificate (QORIN_SIGN_PFX not set); nothing is code-signed" >&2
fi

# Where the package records the install folder: the same constant the
# programs that read it are built with.
{ read -r install_key && read -r install_value; } < <(cmake -P "$here/../cmake/install_key.cmake")
[ -n "$install_key" ] && [ -n "$install_value" ] || { echo "package: cmake/install_key.cmake names no registry key" >&2; exit 1; }

# wixl looks for the files relative to the folder it runs in.
(cd "$work/files" && wixl -a x64 -D Version="$version" -D VersionCode="$code" \
  -D InstallKey="$install_key" -D InstallDirValue="$install_value" -o "$work/q.msi" "$here/quillmoor.wxs")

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

codesign "$work/q.msi"
mv "$work/q.msi" "$msi"
(cd "$out" && sha256sum "$(basename "$msi")" >"$(basename "$msi").sha256")

# The update signature beside the package, when a key is named.
rm -f "$msi.sig"
if [ -n "${QORIN_UPDATE_SIGNING_KEY:-}" ]; then
  "$here/sign-update.sh" "$QORIN_UPDATE_SIGNING_KEY" "$msi"
fi
echo "$msi"
