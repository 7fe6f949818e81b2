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

# The program's own process only, started without arguments: explorer, the
# installer's wait and the update's helper carry its path among theirs. awk
# reads all of ps's output, so no early exit breaks the pipe (pipefail would
# count that as "not running").
program_pid() {
  ps -eo pid=,args= | awk '{ pid = $1; sub(/^ *[0-9]+ /, "") }
    /^[A-Za-z]:[^ ]*Quillmoor.qorin-winui\.exe$/ && !found { found = pid } END { print found }'
}
running() { [ -n "$(program_pid)" ]; }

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
  DISPLAY=":$n" wine explorer /desktop=pkg,900x700 "$(winepath -w "$INSTALL_DIR/qorin-winui.exe")" >/dev/null 2>&1 &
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
# address from backend-url.txt beside itself, and its update key from
# update-key.txt (the product has neither seam); the fake backend offers the
# newer package, then the program must download it, verify it, start msiexec
# and quit, msiexec must replace the files, and the program must be running
# again afterwards.
if [ -n "$XVFB_PID" ] && [ -f "$BIN/gui_qorin_winui_backend.exe" ] && [ -f "$BIN/fake_backend.exe" ] && [ -f "$BIN/gui_driver.exe" ]; then
  mkdir -p "$WORK/u1" "$WORK/u2" "$WORK/files" "$WORK/files-failing" "$WORK/files-signed"
  cp "$BIN/qorin.exe" "$BIN/qorin-install-wait.exe" "$WORK/u1/" && cp "$BIN/gui_qorin_winui_backend.exe" "$WORK/u1/qorin-winui.exe"
  cp "$WORK/u1/"* "$WORK/u2/" && printf 'quillmoor-update-test-v2' >>"$WORK/u2/qorin-winui.exe"
  UPK1="$("$ROOT/packaging/package.sh" "$WORK/u1" "$VERSION" "$CODE" "$WORK/uout1" 2>/dev/null | tail -n 1)"
  UPK2="$("$ROOT/packaging/package.sh" "$WORK/u2" "$VERSION" "$((CODE + 1))" "$WORK/uout2" 2>/dev/null | tail -n 1)"
  cp "$UPK2" "$WORK/files/qorin-0.2.0.msi"

  # The newer package with one more step, just before InstallValidate, that
  # fails before the installer touches the installed product (Wine does not
  # roll back an old version it already removed, as Windows would).
  cp "$UPK2" "$WORK/files-failing/qorin-0.2.0.msi"
  seq_validate=$(cd "$WORK/files-failing" && msiinfo export qorin-0.2.0.msi InstallExecuteSequence |
    awk -F'\t' '$1 == "InstallValidate" { print $3 }' | tr -d '\r')
  (cd "$WORK/files-failing" &&
    msibuild qorin-0.2.0.msi -q "INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Source\`, \`Target\`) VALUES ('FailForTest', 34, 'TARGETDIR', '\"[System64Folder]cmd.exe\" /c exit 1')" &&
    msibuild qorin-0.2.0.msi -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('FailForTest', $((seq_validate - 1)))")
  check "failing test package built" test -n "$seq_validate"

  # A throwaway update key pair, another key, and a self-signed code-signing
  # certificate, all made for this run only.
  openssl ecparam -name prime256v1 -genkey -noout -out "$WORK/update-key.pem" 2>/dev/null
  openssl ecparam -name prime256v1 -genkey -noout -out "$WORK/other-key.pem" 2>/dev/null
  UPDATE_KEY=$(openssl ec -in "$WORK/update-key.pem" -pubout -outform DER 2>/dev/null | tail -c 64 | od -An -tx1 | tr -d ' \n')
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$WORK/codesign.key" -out "$WORK/codesign.pem" -days 2 \
    -subj "/CN=Quillmoor package test" -addext "extendedKeyUsage=codeSigning" 2>/dev/null
  printf 'throwaway-%s' "$RANDOM" >"$WORK/pfx-password"
  openssl pkcs12 -export -inkey "$WORK/codesign.key" -in "$WORK/codesign.pem" -out "$WORK/codesign.pfx" \
    -passout "file:$WORK/pfx-password" 2>/dev/null
  signed_package() {  # signed_package DIR CODE OUT: code-signed, with the update signature
    QORIN_SIGN_PFX="$WORK/codesign.pfx" QORIN_SIGN_PFX_PASSWORD="$(cat "$WORK/pfx-password")" \
      QORIN_UPDATE_SIGNING_KEY="$WORK/update-key.pem" "$ROOT/packaging/package.sh" "$1" "$VERSION" "$2" "$3" 2>/dev/null | tail -n 1
  }
  SPK1="$(signed_package "$WORK/u1" "$CODE" "$WORK/sout1")"
  SPK2="$(signed_package "$WORK/u2" "$((CODE + 1))" "$WORK/sout2")"
  check "signed package and its update signature written" test -s "$SPK2" -a "$(stat -c %s "$SPK2.sig" 2>/dev/null)" = 64
  cp "$SPK2" "$WORK/files-signed/qorin-0.2.0.msi"
  # osslsigncode accepts every code-signed file against the test certificate.
  mkdir -p "$WORK/extracted"
  (cd "$WORK/extracted" && msiextract "$SPK2" >/dev/null 2>&1 && msiinfo extract "$SPK2" Binary.InstallWait >qorin-install-wait.exe)
  for f in "$SPK2" "$(find "$WORK/extracted" -name qorin.exe | head -n 1)" "$(find "$WORK/extracted" -name qorin-winui.exe | head -n 1)" \
    "$WORK/extracted/qorin-install-wait.exe"; do
    osslsigncode verify -CAfile "$WORK/codesign.pem" -in "$f" >"$WORK/verify.log" 2>&1
    check "osslsigncode verify accepts $(basename "$f")" test $? -eq 0
  done
  wineserver -k >/dev/null 2>&1

  # A fresh copy of the test prefix with a first version installed, and the
  # fake backend offering 0.2.0 from FILES_DIR.
  prepare_phase() {  # prepare_phase NAME DIGEST FILES_DIR FIRST_PACKAGE
    export WINEPREFIX="$WORK/prefix-$1"
    cp -a "$BASE_PREFIX" "$WINEPREFIX"
    wineserver -p </dev/null >/dev/null 2>&1 || true
    PROFILE="$WINEPREFIX/drive_c/users/$(id -un)"
    # Logs and packages the other suites left in the shared prefix would
    # answer this phase's checks.
    rm -rf "$PROFILE/.qorin" "$PROFILE/Temp/"qorin-*
    INSTALL_DIR="$PROFILE/AppData/Local/Programs/Quillmoor"
    LOGS="$PROFILE/.qorin/logs"
    wine msiexec /i "$(winepath -w "$4")" /qb /norestart </dev/null >/dev/null 2>&1
    check "$1: first version installed" bash -c "test -f '$INSTALL_DIR/qorin.exe' && ! grep -aq quillmoor-update-test-v2 '$INSTALL_DIR/qorin-winui.exe'"
    V1_SUM=$(sha256sum <"$INSTALL_DIR/qorin-winui.exe")
    offer "$1" "$((CODE + 1))" "$2"
    serve "$1" "$3"
  }
  serve() {  # serve NAME FILES_DIR: the fake backend, until the next end_phase
    rm -f "$INSTALL_DIR/backend-url.txt"
    wine "$BIN/fake_backend.exe" --config "$(winepath -w "$WORK/backend-$1.json")" --files "$(winepath -w "$2")" \
      --url-file "$(winepath -w "$INSTALL_DIR/backend-url.txt")" --seconds 300 </dev/null >>"$WORK/backend-$1.log" 2>&1 &
    for _ in $(seq 100); do [ -s "$INSTALL_DIR/backend-url.txt" ] && break; sleep 0.1; done
  }
  offer() {  # offer NAME VERSION_CODE DIGEST: what the backend answers from now on
    printf '{"config":{"featured_provider":"glm","invites":{},"banner":null},"update":{"version":"0.2.0","version_code":%s,"url":"{base}/files/qorin-0.2.0.msi","sha256":"%s"}}' \
      "$2" "$3" >"$WORK/backend-$1.json"
  }
  offer_once_downloaded() {  # offer_once_downloaded NAME DOWNLOADS VERSION_CODE DIGEST
    for _ in $(seq 600); do [ "$(downloads "$1")" -ge "$2" ] && break; sleep 0.1; done
    offer "$1" "$3" "$4"
  }
  start_program() {  # start_program NAME: the installed program, until it asked for an update
    local asked
    asked=$(grep -c 'update/check' "$WORK/backend-$1.log")
    # The systray trace shows the program removing its own tray icon.
    WINEDEBUG=trace+systray DISPLAY=":$n" wine explorer "/desktop=qorintest,900x700" \
      "$(winepath -w "$INSTALL_DIR/qorin-winui.exe")" >/dev/null 2>>"$WORK/trace-$1.log" &
    started=1
    for _ in $(seq 300); do running && { started=0; break; }; sleep 0.1; done
    check "$1: the installed program starts" test "$started" -eq 0
    PROGRAM_PID=$(program_pid)
    for _ in $(seq 300); do [ "$(grep -c 'update/check' "$WORK/backend-$1.log")" -gt "$asked" ] && break; sleep 0.1; done
    check "$1: the program asks the backend for an update" test "$(grep -c 'update/check' "$WORK/backend-$1.log")" -gt "$asked"
  }
  update_phase() {  # update_phase NAME DIGEST [FILES_DIR [FIRST_PACKAGE]]
    prepare_phase "$1" "$2" "${3:-$WORK/files}" "${4:-$UPK1}"
    start_program "$1"
  }
  end_phase() {
    wineserver -k >/dev/null 2>&1
    for _ in $(seq 50); do running || break; sleep 0.1; done
  }
  logs() { cat "$LOGS/"*.log 2>/dev/null; }
  downloads() { grep -c 'GET /files/qorin-0.2.0.msi ' "$WORK/backend-$1.log"; }
  # By process id: the program that ends and the one started afterwards
  # may follow each other faster than a poll.
  wait_quit() {  # wait_quit: 0 when the started program ended within a minute
    for _ in $(seq 600); do kill -0 "$PROGRAM_PID" 2>/dev/null || return 0; sleep 0.1; done
    return 1
  }
  wait_running() {  # wait_running SECONDS: another program process is running
    local pid
    for _ in $(seq "$(($1 * 10))"); do
      pid=$(program_pid)
      [ -n "$pid" ] && [ "$pid" != "$PROGRAM_PID" ] && { PROGRAM_PID=$pid; return 0; }
      sleep 0.1
    done
    return 1
  }
  # The program is refused the update and keeps running with the old files.
  check_refused() {  # check_refused NAME LOG_PATTERN
    DISPLAY=":$n" timeout 120 wine "$BIN/gui_driver.exe" "$(winepath -w "$WORK")" skipped </dev/null >"$WORK/driver-$1.log" 2>&1
    check "$1: the skip notice in the pane" test $? -eq 0
    sleep 3
    check "$1: the refusal is logged" bash -c "cat '$LOGS/'*.log 2>/dev/null | grep -q -- '$2'"
    check "$1: the program keeps running" running
    check "$1: the installed files are unchanged" test "$(sha256sum <"$INSTALL_DIR/qorin-winui.exe")" = "$V1_SUM"
    check "$1: nothing left in the temp folder" bash -c "! ls '$PROFILE/Temp/'qorin-*.msi* >/dev/null 2>&1"
  }
  # After an install the program comes back: the newly installed one, with
  # its main window, finding nothing newer.
  check_installed_and_back() {  # check_installed_and_back NAME NEW_DESKTOP_PROGRAM DOWNLOADS
    replaced=1
    for _ in $(seq 600); do
      cmp -s "$INSTALL_DIR/qorin-winui.exe" "$2" && ! pgrep -f msiexec >/dev/null && { replaced=0; break; }
      sleep 0.1
    done
    check "$1: the installed desktop program is the new version" test "$replaced" -eq 0
    check "$1: the program is running again" wait_running 60
    DISPLAY=":$n" timeout 120 wine "$BIN/gui_driver.exe" "$(winepath -w "$WORK")" window </dev/null >"$WORK/driver-$1.log" 2>&1
    check "$1: the new program shows its main window" test $? -eq 0
    for _ in $(seq 900); do logs | grep -q ' \[升级\] 已是最新版本' && break; sleep 0.1; done
    check "$1: the helper saw the install succeed and started the new program" bash -c \
      "grep -q ' \[升级\] 安装器结束：exit status 0（已安装新版本）' '$LOGS/'*.log && grep -q ' \[升级\] 已重新启动 C:.*Quillmoor.qorin-winui\.exe' '$LOGS/'*.log"
    check "$1: the new program's own check finds nothing newer" bash -c "grep -q ' \[升级\] 已是最新版本' '$LOGS/'*.log"
    check "$1: the new program removed the package and the helper copy" bash -c \
      "test -z \"\$(ls '$PROFILE/Temp/'qorin-*.msi* '$PROFILE/Temp/qorin-update-finish.exe' 2>/dev/null)\""
    # What the programs logged, when something above went wrong.
    [ "$failed" -eq 0 ] || { echo "-- update log lines of $1:" >&2; grep -h ' \[升级\] ' "$LOGS/"*.log >&2 2>/dev/null || true; }
    check "$1: the package was downloaded $3 time(s) in this phase" test "$(downloads "$1")" -eq "$3"
  }

  # A wrong digest: nothing is installed, nothing is left, the program stays.
  update_phase wrong-digest "$(printf 'a%.0s' $(seq 64))"
  check_refused wrong-digest ' \[升级\] 新版本安装包下载失败，本次不升级：.*SHA-256 校验失败'
  end_phase

  # The right digest, a build without an update key: downloaded, verified,
  # msiexec started, the program quits; the new program starts afterwards.
  update_phase right-digest "file:qorin-0.2.0.msi"
  # The new build carries a newer version code; this one only looks newer to
  # the backend, which offers nothing newer than it once the package has been
  # fetched (the restarted program may ask within a second of the install).
  offer_once_downloaded right-digest 1 "$CODE" "file:qorin-0.2.0.msi"
  check "right digest: the program quits by itself" wait_quit
  # The restarted program removes the package at its start, which may come
  # before this look: a package still there must be the served one, and the
  # installed program is compared with the new build below.
  check "right digest: a downloaded package still there is the served one" bash -c \
    "! test -e '$PROFILE/Temp/qorin-0.2.0.msi' || cmp -s '$PROFILE/Temp/qorin-0.2.0.msi' '$UPK2'"
  check "right digest: the download is logged, checked by digest only, and nothing failed" bash -c \
    "log=\$(cat '$LOGS/'*.log); grep -q ' \[升级\] 新版本安装包下载完成（' <<<\"\$log\" && grep -q ' \[升级\] 升级包仅按 SHA-256 摘要校验' <<<\"\$log\" && ! grep -qE '失败|（忽略）' <<<\"\$log\""
  check "right digest: the program removed its tray icon" grep -q 'Shell_NotifyIconW dwMessage = 2' "$WORK/trace-right-digest.log"
  check_installed_and_back right-digest "$WORK/u2/qorin-winui.exe" 1
  check "right digest: nothing left to replace at a restart" \
    bash -c "! wine reg query 'HKLM\\System\\CurrentControlSet\\Control\\Session Manager' /v PendingFileRenameOperations >/dev/null 2>&1"
  entries=$(wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | grep -c 'Lumaren')
  check "right digest: one product installed after the update" test "$entries" -eq 1
  end_phase

  # A build holding the update key, with code-signed packages: a missing
  # signature and one made with another key are refused; the right one
  # installs and the program comes back.
  prepare_phase signed "file:qorin-0.2.0.msi" "$WORK/files-signed" "$SPK1"
  printf '%s\n' "$UPDATE_KEY" >"$INSTALL_DIR/update-key.txt"
  start_program signed
  check_refused signed-missing ' \[升级\] 签名校验失败，已拒绝该安装包：下载签名失败：HTTP 404'
  end_phase
  "$ROOT/packaging/sign-update.sh" "$WORK/other-key.pem" "$SPK2" "$WORK/files-signed/qorin-0.2.0.msi.sig"
  rm -f "$LOGS/"*.log
  wineserver -p </dev/null >/dev/null 2>&1 || true
  serve signed "$WORK/files-signed"
  start_program signed
  check_refused signed-other-key ' \[升级\] 签名校验失败，已拒绝该安装包：签名与升级包不符'
  end_phase
  cp "$SPK2.sig" "$WORK/files-signed/qorin-0.2.0.msi.sig"
  rm -f "$LOGS/"*.log
  wineserver -p </dev/null >/dev/null 2>&1 || true
  serve signed "$WORK/files-signed"
  start_program signed
  offer_once_downloaded signed 3 "$CODE" "file:qorin-0.2.0.msi"
  check "signed: the program quits by itself" wait_quit
  check "signed: the signature is logged as checked" bash -c "grep -q ' \[升级\] 升级包签名校验通过' '$LOGS/'*.log"
  check_installed_and_back signed "$(find "$WORK/extracted" -name qorin-winui.exe | head -n 1)" 3
  check "signed: the installed programs carry the code signature" \
    osslsigncode verify -CAfile "$WORK/codesign.pem" -in "$INSTALL_DIR/qorin-winui.exe"
  end_phase

  # An install that fails: the program quits once, the old version comes
  # back, and its own start neither downloads nor quits again; a day later
  # the same version is tried again.
  update_phase failing "file:qorin-0.2.0.msi" "$WORK/files-failing"
  check "failing: the program quits" wait_quit
  check "failing: the old program is running again" wait_running 90
  DISPLAY=":$n" timeout 120 wine "$BIN/gui_driver.exe" "$(winepath -w "$WORK")" window "[提示] 上次自动升级未完成。" \
    </dev/null >"$WORK/driver-failing.log" 2>&1
  check "failing: the restarted program shows the manual-upgrade notice" test $? -eq 0
  check "failing: the installed files are the old version" test "$(sha256sum <"$INSTALL_DIR/qorin-winui.exe")" = "$V1_SUM"
  check "failing: the helper saw the failure and restarted the old program" bash -c \
    "grep -qE ' \[升级\] 安装器结束：exit status [0-9]+（安装未完成）' '$LOGS/'*.log && grep -q ' \[升级\] 已重新启动 ' '$LOGS/'*.log"
  check "failing: the restarted program logs why it skips" bash -c "grep -q ' \[升级\] 跳过升级：上次自动安装 v0.2.0' '$LOGS/'*.log"
  sleep 5
  check "failing: the restarted program does not download again" test "$(downloads failing)" -eq 1
  check "failing: the restarted program keeps running" running
  end_phase
  # The record of that attempt, 25 hours old: the next start tries again.
  record="$PROFILE/.qorin/update-attempt.json"
  check "failing: the attempt is recorded in the data folder" grep -q '"version": "0.2.0"' "$record"
  sed -i "s/\"attempted_at\": [0-9]*/\"attempted_at\": $(($(date +%s) - 25 * 3600))/" "$record"
  wineserver -p </dev/null >/dev/null 2>&1 || true
  serve failing "$WORK/files-failing"
  start_program failing
  check "a day later: the program quits to install again" wait_quit
  check "a day later: the package was downloaded again" test "$(downloads failing)" -eq 2
  check "a day later: the old program is running again" wait_running 90
  end_phase
else
  check "update test prerequisites (Xvfb, test build, fake backend, GUI driver)" false
fi

echo "package: $passed checks passed, $failed failed"
[ "$failed" -eq 0 ]
