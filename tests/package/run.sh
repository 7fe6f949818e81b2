#!/usr/bin/env bash
# Installer package tests under Wine, in a copy of the test prefix:
# install for the current user, run what was installed, then replace it with
# a package of a newer version code and check the files were replaced.
# Usage: run.sh WINDOWS_BUILD_DIR   (WINEPREFIX etc. exported by dev.sh)
set -uo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="$1"
BIN="$BUILD/bin"
: "${WINEPREFIX:?run through ./dev.sh test, which prepares the Wine prefix}"

cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$BUILD/CMakeCache.txt"; }
VERSION="$(cache_value QORIN_VERSION)"
CODE="$(cache_value QORIN_VERSION_CODE)"

WORK="$(mktemp -d "${TMPDIR:-/tmp}/qorin-package.XXXXXX")"
XVFB_PID=""
cleanup() {
  WINEPREFIX="$WORK/prefix" wineserver -k >/dev/null 2>&1
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  wait 2>/dev/null
  [ -n "${KEEP_PACKAGE_WORK:-}" ] || rm -rf "$WORK"
}
trap cleanup EXIT

passed=0 failed=0
check() {  # check NAME COMMAND...
  local name="$1"
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $name" >&2
  fi
}

# The program's own process only: explorer and the installer's wait carry
# its path among their arguments. awk reads all of ps's output, so no
# early exit breaks the pipe (pipefail would count that as "not running").
running() { ps -eo args | awk '/^[A-Za-z]:.*Quillmoor.qorin-winui\.exe$/ { found = 1 } END { exit !found }'; }

# A prefix of its own, so installing never changes the one the other suites use.
BASE_PREFIX="$WINEPREFIX"
cp -a "$WINEPREFIX" "$WORK/prefix"
export WINEPREFIX="$WORK/prefix"
wineserver -p </dev/null >/dev/null 2>&1 || true

# Version 1: the build as it is. Version 2: the same version text with a newer
# version code, its desktop program marked by extra bytes at the end (a PE
# file ignores trailing data), so a replaced file can be told apart.
mkdir -p "$WORK/v1" "$WORK/v2"
cp "$BIN/qorin.exe" "$BIN/qorin-winui.exe" "$BIN/qorin-install-wait.exe" "$WORK/v1/"
cp "$WORK/v1/"* "$WORK/v2/"
printf 'quillmoor-package-test-v2' >>"$WORK/v2/qorin-winui.exe"
PKG1="$("$ROOT/packaging/package.sh" "$WORK/v1" "$VERSION" "$CODE" "$WORK/out1" 2>/dev/null | tail -n 1)"
PKG2="$("$ROOT/packaging/package.sh" "$WORK/v2" "$VERSION" "$((CODE + 1))" "$WORK/out2" 2>/dev/null | tail -n 1)"
check "package built" test -s "$PKG1"
check "digest written beside it" bash -c "cd '$(dirname "$PKG1")' && sha256sum -c --quiet '$(basename "$PKG1").sha256'"

# Wine names the profile folder after the Unix user.
PROFILE="$WINEPREFIX/drive_c/users/$(id -un)"
INSTALL_DIR="$PROFILE/AppData/Local/Programs/Quillmoor"
SHORTCUT_DIR="$PROFILE/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"

wine msiexec /i "$(winepath -w "$PKG1")" /qb /norestart </dev/null >/dev/null 2>&1
check "first install exits 0" test $? -eq 0
check "console program installed" cmp -s "$INSTALL_DIR/qorin.exe" "$BIN/qorin.exe"
check "desktop program installed" cmp -s "$INSTALL_DIR/qorin-winui.exe" "$BIN/qorin-winui.exe"
check "Start-menu shortcut named in Chinese" test -f "$SHORTCUT_DIR/Lumaren（Quillmoor）.lnk"

# The installed console program runs and prints its usage text.
wine "$INSTALL_DIR/qorin.exe" </dev/null >"$WORK/usage.txt" 2>/dev/null
check "installed qorin.exe exits 0" test $? -eq 0
check "installed qorin.exe prints the usage text" grep -q '^  qorin launch claude|codex --project DIR' "$WORK/usage.txt"

# The installed desktop program starts and keeps running.
n=""
for d in $(seq 150 199); do
  [ ! -e "/tmp/.X$d-lock" ] && [ ! -e "/tmp/.X11-unix/X$d" ] && { n=$d; break; }
done
if [ -n "$n" ]; then
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  DISPLAY=":$n" wine explorer /desktop=pkg,900x700 "$INSTALL_DIR/qorin-winui.exe" >/dev/null 2>&1 &
  desk=$!
  sleep 6
  check "installed desktop program is running" running
  kill "$desk" 2>/dev/null
  wineserver -k >/dev/null 2>&1
  wait "$desk" 2>/dev/null
  wineserver -p </dev/null >/dev/null 2>&1 || true
else
  check "free X display" false
fi

# A newer version code replaces the installed files (a major upgrade).
wine msiexec /i "$(winepath -w "$PKG2")" /qb /norestart </dev/null >/dev/null 2>&1
check "upgrade install exits 0" test $? -eq 0
check "desktop program replaced by the newer one" cmp -s "$INSTALL_DIR/qorin-winui.exe" "$WORK/v2/qorin-winui.exe"
entries=$(wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | grep -c 'Lumaren')
check "one product installed after the upgrade" test "$entries" -eq 1

wine msiexec /x "$(winepath -w "$PKG2")" /qb /norestart </dev/null >/dev/null 2>&1
check "uninstall removes the programs" test ! -e "$INSTALL_DIR/qorin.exe"

# ---- The update path end to end, with the real installer ----
# The installed desktop program is the test build that reads the backend's
# address from backend-url.txt beside itself (the product has no such seam);
# the fake backend offers the newer package, then the program must download
# it, verify it, start msiexec and quit, and msiexec must replace the files.
if [ -n "$XVFB_PID" ] && [ -f "$BIN/gui_qorin_winui_backend.exe" ] && [ -f "$BIN/fake_backend.exe" ] && [ -f "$BIN/gui_driver.exe" ]; then
  mkdir -p "$WORK/u1" "$WORK/u2" "$WORK/files"
  cp "$BIN/qorin.exe" "$BIN/qorin-install-wait.exe" "$WORK/u1/" && cp "$BIN/gui_qorin_winui_backend.exe" "$WORK/u1/qorin-winui.exe"
  cp "$WORK/u1/"* "$WORK/u2/" && printf 'quillmoor-update-test-v2' >>"$WORK/u2/qorin-winui.exe"
  UPK1="$("$ROOT/packaging/package.sh" "$WORK/u1" "$VERSION" "$CODE" "$WORK/uout1" 2>/dev/null | tail -n 1)"
  UPK2="$("$ROOT/packaging/package.sh" "$WORK/u2" "$VERSION" "$((CODE + 1))" "$WORK/uout2" 2>/dev/null | tail -n 1)"
  cp "$UPK2" "$WORK/files/qorin-0.2.0.msi"
  wineserver -k >/dev/null 2>&1

  # One run of the installed program against the fake backend, in a fresh
  # copy of the test prefix with the first version installed.
  update_phase() {  # update_phase NAME DIGEST
    export WINEPREFIX="$WORK/prefix-$1"
    cp -a "$BASE_PREFIX" "$WINEPREFIX"
    wineserver -p </dev/null >/dev/null 2>&1 || true
    PROFILE="$WINEPREFIX/drive_c/users/$(id -un)"
    # Logs and packages the other suites left in the shared prefix would
    # answer this phase's checks.
    rm -rf "$PROFILE/.qorin" "$PROFILE/Temp/"qorin-*
    INSTALL_DIR="$PROFILE/AppData/Local/Programs/Quillmoor"
    wine msiexec /i "$(winepath -w "$UPK1")" /qb /norestart </dev/null >/dev/null 2>&1
    check "$1: first version installed" cmp -s "$INSTALL_DIR/qorin-winui.exe" "$WORK/u1/qorin-winui.exe"
    printf '{"config":{"featured_provider":"glm","invites":{},"banner":null},"update":{"version":"0.2.0","version_code":%s,"url":"{base}/files/qorin-0.2.0.msi","sha256":"%s"}}' \
      "$((CODE + 1))" "$2" >"$WORK/backend-$1.json"
    wine "$BIN/fake_backend.exe" --config "$(winepath -w "$WORK/backend-$1.json")" --files "$(winepath -w "$WORK/files")" \
      --url-file "$(winepath -w "$INSTALL_DIR/backend-url.txt")" --seconds 120 </dev/null >"$WORK/backend-$1.log" 2>&1 &
    for _ in $(seq 100); do [ -s "$INSTALL_DIR/backend-url.txt" ] && break; sleep 0.1; done
    # The systray trace shows the program removing its own tray icon.
    WINEDEBUG=trace+systray DISPLAY=":$n" wine explorer "/desktop=qorintest,900x700" \
      "$(winepath -w "$INSTALL_DIR/qorin-winui.exe")" >/dev/null 2>"$WORK/trace-$1.log" &
    started=1
    for _ in $(seq 300); do running && { started=0; break; }; sleep 0.1; done
    check "$1: the installed program starts" test "$started" -eq 0
    for _ in $(seq 300); do grep -q 'update/check' "$WORK/backend-$1.log" && break; sleep 0.1; done
    check "$1: the program asks the backend for an update" grep -q 'update/check' "$WORK/backend-$1.log"
  }
  end_phase() {
    wineserver -k >/dev/null 2>&1
    for _ in $(seq 50); do running || break; sleep 0.1; done
  }

  # A wrong digest: nothing is installed, nothing is left, the program stays.
  update_phase wrong-digest "$(printf 'a%.0s' $(seq 64))"
  DISPLAY=":$n" timeout 120 wine "$BIN/gui_driver.exe" "$(winepath -w "$WORK")" skipped </dev/null >"$WORK/driver-skipped.log" 2>&1
  check "wrong digest: the skip notice in the pane" test $? -eq 0
  sleep 3
  check "wrong digest: the skip is logged" bash -c "cat '$PROFILE/.qorin/logs/'*.log 2>/dev/null | grep -q ' \[升级\] 下载失败（忽略）：.*SHA-256 校验失败'"
  check "wrong digest: the program keeps running" running
  check "wrong digest: the installed files are unchanged" cmp -s "$INSTALL_DIR/qorin-winui.exe" "$WORK/u1/qorin-winui.exe"
  check "wrong digest: no package left in the temp folder" bash -c "! ls '$PROFILE/Temp/'qorin-*.msi* >/dev/null 2>&1"
  end_phase

  # The right digest: downloaded, verified, msiexec started, the program quits.
  update_phase right-digest "file:qorin-0.2.0.msi"
  quit=1
  for _ in $(seq 600); do running || { quit=0; break; }; sleep 0.1; done
  check "right digest: the program quits by itself" test "$quit" -eq 0
  check "right digest: the downloaded package is the served one" cmp -s "$PROFILE/Temp/qorin-0.2.0.msi" "$UPK2"
  check "right digest: the download is logged and nothing failed" bash -c \
    "log=\$(cat '$PROFILE/.qorin/logs/'*.log); grep -q ' \[升级\] download_complete：100%' <<<\"\$log\" && ! grep -qE '失败|（忽略）' <<<\"\$log\""
  check "right digest: the program removed its tray icon" grep -q 'Shell_NotifyIconW dwMessage = 2' "$WORK/trace-right-digest.log"
  # The installer waits for the program to close, then replaces its files.
  replaced=1
  for _ in $(seq 600); do
    cmp -s "$INSTALL_DIR/qorin-winui.exe" "$WORK/u2/qorin-winui.exe" && ! pgrep -f msiexec >/dev/null && { replaced=0; break; }
    sleep 0.1
  done
  check "right digest: the installed desktop program is the new version" test "$replaced" -eq 0
  check "right digest: nothing left to replace at a restart" \
    bash -c "! wine reg query 'HKLM\\System\\CurrentControlSet\\Control\\Session Manager' /v PendingFileRenameOperations >/dev/null 2>&1"
  entries=$(wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | grep -c 'Lumaren')
  check "right digest: one product installed after the update" test "$entries" -eq 1
  end_phase
else
  check "update test prerequisites (Xvfb, test build, fake backend, GUI driver)" false
fi

echo "package: $passed checks passed, $failed failed"
[ "$failed" -eq 0 ]
