#!/usr/bin/env bash
# Installer package tests under Wine, in a copy of the test prefix:
# install for the current user, run what was installed, then replace it with
# a package of a newer version code and check the files were replaced.
# Usage: run.sh WINDOWS_BUILD_DIR   (WINEPREFIX etc. exported by dev.sh)
set -uo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# shellcheck source=tests/lib.sh
source "$ROOT/tests/lib.sh"

BUILD="$1"
BIN="$BUILD/bin"
: "${WINEPREFIX:?run through ./dev.sh test, which prepares the Wine prefix}"
# The prefix the other suites use: every phase works in a copy of it, so
# installing never changes it.
BASE_PREFIX="$WINEPREFIX"
VERSION="$(cache_value "$BUILD" QORIN_VERSION)"
CODE="$(cache_value "$BUILD" QORIN_VERSION_CODE)"
# Wine names the profile folder after the Unix user.
USER_NAME="$(id -un)"

WORK="$(mktemp -d "${TMPDIR:-/tmp}/qorin-package.XXXXXX")"
RESULTS="$WORK/results"
: >"$RESULTS"
XVFB_DISPLAY="" XVFB_PID=""

cleanup() {
  local prefix
  for prefix in "$WORK"/prefix*; do
    [ -d "$prefix" ] && WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1
  done
  stop_xvfb
  wait 2>/dev/null
  [ -n "${KEEP_PACKAGE_WORK:-}" ] || rm -rf "$WORK"
}
trap cleanup EXIT

# ---- checks: one line each in the results file ----

check() { # check NAME COMMAND...
  local name="$1"
  shift
  if "$@"; then
    echo "ok $name" >>"$RESULTS"
  else
    echo "FAILED $name" >>"$RESULTS"
    echo "FAILED: $name" >&2
  fi
}
passes() { grep -c '^ok ' "$RESULTS"; }
failures() { grep -c '^FAILED ' "$RESULTS"; }

# ---- the prefix in use ($WINEPREFIX) ----

profile_dir() { echo "$WINEPREFIX/drive_c/users/$USER_NAME"; }
install_dir() { echo "$(profile_dir)/AppData/Local/Programs/Quillmoor"; }
installed_sum() { sha256sum <"$(install_dir)/qorin-winui.exe"; }
# logged PATTERN: a line of the program's logs matches the extended regex.
logged() { grep -qE -e "$1" "$(profile_dir)/.qorin/logs/"*.log 2>/dev/null; }
forget_logs() { rm -f "$(profile_dir)/.qorin/logs/"*.log; }
start_server() { wineserver -p </dev/null >/dev/null 2>&1; }
# A fresh copy of the test prefix at $WINEPREFIX, its server started.
copy_base_prefix() {
  cp -a "$BASE_PREFIX" "$WINEPREFIX"
  start_server
}
msi() { # msi /i|/x PACKAGE
  wine msiexec "$1" "$(winepath -w "$2")" /qb /norestart </dev/null >/dev/null 2>&1
}
one_product_installed() {
  local entries
  entries=$(wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | grep -c 'Lumaren')
  [ "$entries" -eq 1 ]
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
stopped() { ! running; }
# another_program PID: a program process other than PID is running. By
# process id: the program that ends and the one started afterwards may
# follow each other faster than a poll.
another_program() {
  local pid
  pid=$(program_pid)
  [ -n "$pid" ] && [ "$pid" != "$1" ]
}

# run_driver LOG PHASE [PANE_TEXT]: the GUI driver against the program on the
# test desktop; 0 when it finished with every check passed.
run_driver() {
  local log="$1"
  shift
  DISPLAY="$XVFB_DISPLAY" timeout 120 wine "$BIN/gui_driver.exe" "$(winepath -w "$WORK")" "$@" \
    </dev/null >"$log" 2>&1 && driver_finished "$log"
}

# ---- packages ----

package() { # package DIR VERSION_CODE OUT: prints the package's path
  "$ROOT/packaging/package.sh" "$1" "$VERSION" "$2" "$3" 2>/dev/null | tail -n 1
}
signed_package() { # signed_package DIR VERSION_CODE OUT: code-signed, with the update signature
  QORIN_SIGN_PFX="$WORK/codesign.pfx" QORIN_SIGN_PFX_PASSWORD="$(cat "$WORK/pfx-password")" \
    QORIN_UPDATE_SIGNING_KEY="$WORK/update-key.pem" package "$@"
}
signature_verifies() { osslsigncode verify -CAfile "$WORK/codesign.pem" -in "$1" >"$WORK/verify.log" 2>&1; }
digest_beside() { (cd "$(dirname "$1")" && sha256sum -c --quiet "$(basename "$1").sha256"); }

# Version 1: the build as it is. Version 2: the same version text with a newer
# version code, its desktop program marked by extra bytes at the end (a PE
# file ignores trailing data), so a replaced file can be told apart.
make_versions() { # make_versions V1_DIR V2_DIR DESKTOP_PROGRAM MARK
  mkdir -p "$1" "$2"
  cp "$BIN/qorin.exe" "$BIN/qorin-install-wait.exe" "$1/"
  cp "$3" "$1/qorin-winui.exe"
  cp "$1/"* "$2/"
  printf '%s' "$4" >>"$2/qorin-winui.exe"
}

# The newer package with one more step, just before InstallValidate, that
# fails before the installer touches the installed product (Wine does not
# roll back an old version it already removed, as Windows would).
make_failing_package() { # make_failing_package PACKAGE (into files-failing)
  local dir="$WORK/files-failing" seq_validate
  mkdir -p "$dir"
  cp "$1" "$dir/qorin-0.2.0.msi"
  seq_validate=$(cd "$dir" && msiinfo export qorin-0.2.0.msi InstallExecuteSequence |
    awk -F'\t' '$1 == "InstallValidate" { print $3 }' | tr -d '\r')
  (cd "$dir" &&
    msibuild qorin-0.2.0.msi -q "INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Source\`, \`Target\`) VALUES ('FailForTest', 34, 'TARGETDIR', '\"[System64Folder]cmd.exe\" /c exit 1')" &&
    msibuild qorin-0.2.0.msi -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('FailForTest', $((seq_validate - 1)))")
  check "failing test package built" test -n "$seq_validate"
}

# A throwaway update key pair, another key, and a self-signed code-signing
# certificate, all made for this run only.
make_keys() {
  openssl ecparam -name prime256v1 -genkey -noout -out "$WORK/update-key.pem" 2>/dev/null
  openssl ecparam -name prime256v1 -genkey -noout -out "$WORK/other-key.pem" 2>/dev/null
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$WORK/codesign.key" -out "$WORK/codesign.pem" -days 2 \
    -subj "/CN=Quillmoor package test" -addext "extendedKeyUsage=codeSigning" 2>/dev/null
  printf 'throwaway-%s' "$RANDOM" >"$WORK/pfx-password"
  openssl pkcs12 -export -inkey "$WORK/codesign.key" -in "$WORK/codesign.pem" -out "$WORK/codesign.pfx" \
    -passout "file:$WORK/pfx-password" 2>/dev/null
}
update_public_key() {
  openssl ec -in "$WORK/update-key.pem" -pubout -outform DER 2>/dev/null | tail -c 64 | od -An -tx1 | tr -d ' \n'
}

# The signed package, its update signature, and every program in it
# (extracted to WORK/extracted) carry a code signature osslsigncode accepts
# against the test certificate.
check_signed_package() { # check_signed_package PACKAGE
  local f
  check "signed package and its update signature written" test -s "$1" -a "$(stat -c %s "$1.sig" 2>/dev/null)" = 64
  mkdir -p "$WORK/extracted"
  (cd "$WORK/extracted" && msiextract "$1" >/dev/null 2>&1 && msiinfo extract "$1" Binary.InstallWait >qorin-install-wait.exe)
  for f in "$1" "$(find "$WORK/extracted" -name qorin.exe | head -n 1)" "$(find "$WORK/extracted" -name qorin-winui.exe | head -n 1)" \
    "$WORK/extracted/qorin-install-wait.exe"; do
    check "osslsigncode verify accepts $(basename "$f")" signature_verifies "$f"
  done
}

# ---- install, run, upgrade, uninstall ----

install_phase() { # install_phase PACKAGE
  local shortcuts
  shortcuts="$(profile_dir)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"
  check "first install exits 0" msi /i "$1"
  check "console program installed" cmp -s "$(install_dir)/qorin.exe" "$BIN/qorin.exe"
  check "desktop program installed" cmp -s "$(install_dir)/qorin-winui.exe" "$BIN/qorin-winui.exe"
  check "Start-menu shortcut named in Chinese" test -f "$shortcuts/Lumaren（Quillmoor）.lnk"
}

# The installed console program runs and prints its usage text.
console_usage() { wine "$(install_dir)/qorin.exe" </dev/null >"$WORK/usage.txt" 2>/dev/null; }
console_phase() {
  check "installed qorin.exe exits 0" console_usage
  check "installed qorin.exe prints the usage text" grep -q '^  qorin launch claude|codex --project DIR' "$WORK/usage.txt"
}

# The installed desktop program starts, shows its main window and keeps
# running.
desktop_phase() {
  local desk
  DISPLAY="$XVFB_DISPLAY" wine explorer /desktop=qorintest,900x700 "$(winepath -w "$(install_dir)/qorin-winui.exe")" >/dev/null 2>&1 &
  desk=$!
  check "installed desktop program is running" wait_until 60 running
  check "installed desktop program shows its main window" run_driver "$WORK/driver-desktop.log" window
  check "installed desktop program keeps running" running
  kill "$desk" 2>/dev/null
  wineserver -k >/dev/null 2>&1
  wait "$desk" 2>/dev/null
  start_server
}

# A newer version code replaces the installed files (a major upgrade).
upgrade_phase() { # upgrade_phase PACKAGE NEW_DESKTOP_PROGRAM
  check "upgrade install exits 0" msi /i "$1"
  check "desktop program replaced by the newer one" cmp -s "$(install_dir)/qorin-winui.exe" "$2"
  check "one product installed after the upgrade" one_product_installed
}

uninstall_phase() { # uninstall_phase PACKAGE
  msi /x "$1"
  check "uninstall removes the programs" test ! -e "$(install_dir)/qorin.exe"
}

# ---- the update path end to end, with the real installer ----
# The installed desktop program is the test build that reads the backend's
# address from backend-url.txt beside itself, and its update key from
# update-key.txt (the product has neither seam); the fake backend offers the
# newer package, then the program must download it, verify it, start msiexec
# and quit, msiexec must replace the files, and the program must be running
# again afterwards. Each phase works in a prefix of its own
# (WINEPREFIX=WORK/prefix-NAME, local to the phase).

offer() { # offer NAME VERSION_CODE DIGEST: what the backend answers from now on
  printf '{"config":{"featured_provider":"glm","invites":{},"banner":null},"update":{"version":"0.2.0","version_code":%s,"url":"{base}/files/qorin-0.2.0.msi","sha256":"%s"}}' \
    "$2" "$3" >"$WORK/backend-$1.json"
}
serve() { # serve NAME FILES_DIR: the fake backend, until the phase's server stops
  local url_file
  url_file="$(install_dir)/backend-url.txt"
  rm -f "$url_file"
  wine "$BIN/fake_backend.exe" --config "$(winepath -w "$WORK/backend-$1.json")" --files "$(winepath -w "$2")" \
    --url-file "$(winepath -w "$url_file")" --seconds 300 </dev/null >>"$WORK/backend-$1.log" 2>&1 &
  wait_until 60 test -s "$url_file" || echo "$1: the fake backend did not start" >&2
}
downloads() { grep -c 'GET /files/qorin-0.2.0.msi ' "$WORK/backend-$1.log"; }
downloaded_at_least() { [ "$(downloads "$1")" -ge "$2" ]; }
update_checks() { grep -c 'update/check' "$WORK/backend-$1.log"; }
asked_more_than() { [ "$(update_checks "$1")" -gt "$2" ]; }
offer_once_downloaded() { # offer_once_downloaded NAME DOWNLOADS VERSION_CODE DIGEST
  wait_until 120 downloaded_at_least "$1" "$2"
  offer "$1" "$3" "$4"
}

# The prefix copied, a first version installed, the backend offering 0.2.0
# from FILES_DIR.
prepare_update() { # prepare_update NAME DIGEST FILES_DIR FIRST_PACKAGE
  copy_base_prefix
  # Logs and packages the other suites left in the shared prefix would
  # answer this phase's checks.
  rm -rf "$(profile_dir)/.qorin" "$(profile_dir)/Temp/"qorin-*
  msi /i "$4"
  check "$1: first version installed" bash -c "test -f '$(install_dir)/qorin.exe' && ! grep -aq quillmoor-update-test-v2 '$(install_dir)/qorin-winui.exe'"
  offer "$1" "$((CODE + 1))" "$2"
  serve "$1" "$3"
}
# start_program NAME: the installed program, until it asked for an update;
# prints its process id as soon as it runs.
start_program() {
  local asked
  asked=$(update_checks "$1")
  # The systray trace shows the program removing its own tray icon.
  WINEDEBUG=trace+systray DISPLAY="$XVFB_DISPLAY" wine explorer "/desktop=qorintest,900x700" \
    "$(winepath -w "$(install_dir)/qorin-winui.exe")" >/dev/null 2>>"$WORK/trace-$1.log" &
  check "$1: the installed program starts" wait_until 60 running
  program_pid
  check "$1: the program asks the backend for an update" wait_until 60 asked_more_than "$1" "$asked"
}
end_phase() {
  wineserver -k >/dev/null 2>&1
  wait_until 30 stopped
}
# The same prefix again for another attempt: its server, no logs, the
# backend offering from FILES_DIR.
restart_phase() { # restart_phase NAME FILES_DIR
  forget_logs
  start_server
  serve "$1" "$2"
}

# The program is refused the update and keeps running with the old files.
# The pane's notice comes after the refusal is logged and the package is
# removed: from then on nothing else would happen.
check_refused() { # check_refused NAME LOG_PATTERN FIRST_VERSION_SUM
  check "$1: the skip notice in the pane" run_driver "$WORK/driver-$1.log" skipped
  check "$1: the refusal is logged" wait_until 30 logged "$2"
  check "$1: the program keeps running" running
  check "$1: the installed files are unchanged" test "$(installed_sum)" = "$3"
  check "$1: nothing left in the temp folder" bash -c "! ls '$(profile_dir)/Temp/'qorin-*.msi* >/dev/null 2>&1"
}

# After an install the program comes back: the newly installed one, with
# its main window, finding nothing newer.
installed_is() { cmp -s "$(install_dir)/qorin-winui.exe" "$1" && ! pgrep -f msiexec >/dev/null; }
check_installed_and_back() { # check_installed_and_back NAME NEW_DESKTOP_PROGRAM DOWNLOADS OLD_PID
  check "$1: the installed desktop program is the new version" wait_until 120 installed_is "$2"
  check "$1: the program is running again" wait_until 120 another_program "$4"
  check "$1: the new program shows its main window" run_driver "$WORK/driver-$1.log" window
  # The new program removes what the update left before its own check.
  wait_until 120 logged ' \[升级\] 已是最新版本'
  check "$1: the helper saw the install succeed and started the new program" bash -c \
    "grep -q ' \[升级\] 安装器结束：exit status 0（已安装新版本）' '$(profile_dir)/.qorin/logs/'*.log && grep -q ' \[升级\] 已重新启动 C:.*Quillmoor.qorin-winui\.exe' '$(profile_dir)/.qorin/logs/'*.log"
  check "$1: the new program's own check finds nothing newer" logged ' \[升级\] 已是最新版本'
  check "$1: the new program removed the package and the helper copy" bash -c \
    "test -z \"\$(ls '$(profile_dir)/Temp/'qorin-*.msi* '$(profile_dir)/Temp/qorin-update-finish.exe' 2>/dev/null)\""
  # What the programs logged, when something above went wrong.
  [ "$(failures)" -eq 0 ] || {
    echo "-- update log lines of $1:" >&2
    grep -h ' \[升级\] ' "$(profile_dir)/.qorin/logs/"*.log >&2 2>/dev/null
  }
  check "$1: the package was downloaded $3 time(s) in this phase" test "$(downloads "$1")" -eq "$3"
}

# A wrong digest: nothing is installed, nothing is left, the program stays.
wrong_digest_phase() { # wrong_digest_phase FIRST_PACKAGE
  local -x WINEPREFIX="$WORK/prefix-wrong-digest"
  prepare_update wrong-digest "$(printf 'a%.0s' $(seq 64))" "$WORK/files" "$1"
  local first_sum
  first_sum=$(installed_sum)
  start_program wrong-digest >/dev/null
  check_refused wrong-digest ' \[升级\] 新版本安装包下载失败，本次不升级：.*SHA-256 校验失败' "$first_sum"
  end_phase
}

# The right digest, a build without an update key: downloaded, verified,
# msiexec started, the program quits; the new program starts afterwards.
right_digest_phase() { # right_digest_phase FIRST_PACKAGE NEW_PACKAGE
  local -x WINEPREFIX="$WORK/prefix-right-digest"
  local pid temp
  prepare_update right-digest "file:qorin-0.2.0.msi" "$WORK/files" "$1"
  temp="$(profile_dir)/Temp"
  pid=$(start_program right-digest)
  # The new build carries a newer version code; this one only looks newer to
  # the backend, which offers nothing newer than it once the package has been
  # fetched (the restarted program may ask within a second of the install).
  offer_once_downloaded right-digest 1 "$CODE" "file:qorin-0.2.0.msi"
  check "right digest: the program quits by itself" wait_until 120 process_ended "$pid"
  # The restarted program removes the package at its start, which may come
  # before this look: a package still there must be the served one, and the
  # installed program is compared with the new build below.
  check "right digest: a downloaded package still there is the served one" bash -c \
    "! test -e '$temp/qorin-0.2.0.msi' || cmp -s '$temp/qorin-0.2.0.msi' '$2'"
  check "right digest: the download is logged, checked by digest only, and nothing failed" bash -c \
    "log=\$(cat '$(profile_dir)/.qorin/logs/'*.log); grep -q ' \[升级\] 新版本安装包下载完成（' <<<\"\$log\" && grep -q ' \[升级\] 升级包仅按 SHA-256 摘要校验' <<<\"\$log\" && ! grep -qE '失败|（忽略）' <<<\"\$log\""
  check "right digest: the program removed its tray icon" grep -q 'Shell_NotifyIconW dwMessage = 2' "$WORK/trace-right-digest.log"
  check_installed_and_back right-digest "$WORK/u2/qorin-winui.exe" 1 "$pid"
  check "right digest: nothing left to replace at a restart" \
    bash -c "! wine reg query 'HKLM\\System\\CurrentControlSet\\Control\\Session Manager' /v PendingFileRenameOperations >/dev/null 2>&1"
  check "right digest: one product installed after the update" one_product_installed
  end_phase
}

# A build holding the update key, with code-signed packages: a missing
# signature and one made with another key are refused; the right one
# installs and the program comes back.
signed_phase() { # signed_phase FIRST_PACKAGE NEW_PACKAGE
  local -x WINEPREFIX="$WORK/prefix-signed"
  local files="$WORK/files-signed" first_sum pid
  prepare_update signed "file:qorin-0.2.0.msi" "$files" "$1"
  first_sum=$(installed_sum)
  update_public_key >"$(install_dir)/update-key.txt"
  start_program signed >/dev/null
  check_refused signed-missing ' \[升级\] 签名校验失败，已拒绝该安装包：下载签名失败：HTTP 404' "$first_sum"
  end_phase

  "$ROOT/packaging/sign-update.sh" "$WORK/other-key.pem" "$2" "$files/qorin-0.2.0.msi.sig"
  restart_phase signed "$files"
  start_program signed >/dev/null
  check_refused signed-other-key ' \[升级\] 签名校验失败，已拒绝该安装包：签名与升级包不符' "$first_sum"
  end_phase

  cp "$2.sig" "$files/qorin-0.2.0.msi.sig"
  restart_phase signed "$files"
  pid=$(start_program signed)
  offer_once_downloaded signed 3 "$CODE" "file:qorin-0.2.0.msi"
  check "signed: the program quits by itself" wait_until 120 process_ended "$pid"
  check "signed: the signature is logged as checked" logged ' \[升级\] 升级包签名校验通过'
  check_installed_and_back signed "$(find "$WORK/extracted" -name qorin-winui.exe | head -n 1)" 3 "$pid"
  check "signed: the installed programs carry the code signature" signature_verifies "$(install_dir)/qorin-winui.exe"
  end_phase
}

# An install that fails: the program quits once, the old version comes
# back, and its own start neither downloads nor quits again; a day later
# the same version is tried again.
failing_phase() { # failing_phase FIRST_PACKAGE
  local -x WINEPREFIX="$WORK/prefix-failing"
  local first_sum pid record
  prepare_update failing "file:qorin-0.2.0.msi" "$WORK/files-failing" "$1"
  first_sum=$(installed_sum)
  pid=$(start_program failing)
  check "failing: the program quits" wait_until 120 process_ended "$pid"
  check "failing: the old program is running again" wait_until 120 another_program "$pid"
  check "failing: the restarted program shows the manual-upgrade notice" \
    run_driver "$WORK/driver-failing.log" window "[提示] 上次自动升级未完成。"
  check "failing: the installed files are the old version" test "$(installed_sum)" = "$first_sum"
  check "failing: the helper saw the failure and restarted the old program" bash -c \
    "grep -qE ' \[升级\] 安装器结束：exit status [0-9]+（安装未完成）' '$(profile_dir)/.qorin/logs/'*.log && grep -q ' \[升级\] 已重新启动 ' '$(profile_dir)/.qorin/logs/'*.log"
  # The skip is the restarted program's decision: a download or a quit
  # would have come after the same point, instead of this line.
  check "failing: the restarted program logs why it skips" wait_until 60 logged ' \[升级\] 跳过升级：上次自动安装 v0.2.0'
  check "failing: the restarted program does not download again" test "$(downloads failing)" -eq 1
  check "failing: the restarted program keeps running" running
  end_phase

  # The record of that attempt, 25 hours old: the next start tries again.
  record="$(profile_dir)/.qorin/update-attempt.json"
  check "failing: the attempt is recorded in the data folder" grep -q '"version": "0.2.0"' "$record"
  sed -i "s/\"attempted_at\": [0-9]*/\"attempted_at\": $(($(date +%s) - 25 * 3600))/" "$record"
  start_server
  serve failing "$WORK/files-failing"
  pid=$(start_program failing)
  check "a day later: the program quits to install again" wait_until 120 process_ended "$pid"
  check "a day later: the package was downloaded again" test "$(downloads failing)" -eq 2
  check "a day later: the old program is running again" wait_until 120 another_program "$pid"
  end_phase
}

update_phases() {
  local upk1 upk2 spk1 spk2
  make_versions "$WORK/u1" "$WORK/u2" "$BIN/gui_qorin_winui_backend.exe" quillmoor-update-test-v2
  upk1="$(package "$WORK/u1" "$CODE" "$WORK/uout1")"
  upk2="$(package "$WORK/u2" "$((CODE + 1))" "$WORK/uout2")"
  mkdir -p "$WORK/files" "$WORK/files-signed"
  cp "$upk2" "$WORK/files/qorin-0.2.0.msi"
  make_failing_package "$upk2"
  make_keys
  spk1="$(signed_package "$WORK/u1" "$CODE" "$WORK/sout1")"
  spk2="$(signed_package "$WORK/u2" "$((CODE + 1))" "$WORK/sout2")"
  cp "$spk2" "$WORK/files-signed/qorin-0.2.0.msi"
  check_signed_package "$spk2"
  wineserver -k >/dev/null 2>&1

  wrong_digest_phase "$upk1"
  right_digest_phase "$upk1" "$upk2"
  signed_phase "$spk1" "$spk2"
  failing_phase "$upk1"
}

main() {
  local pkg1 pkg2
  make_versions "$WORK/v1" "$WORK/v2" "$BIN/qorin-winui.exe" quillmoor-package-test-v2
  pkg1="$(package "$WORK/v1" "$CODE" "$WORK/out1")"
  pkg2="$(package "$WORK/v2" "$((CODE + 1))" "$WORK/out2")"
  check "package built" test -s "$pkg1"
  check "digest written beside it" digest_beside "$pkg1"

  export WINEPREFIX="$WORK/prefix"
  copy_base_prefix
  install_phase "$pkg1"
  console_phase
  if start_xvfb 1024x768 150; then
    desktop_phase
  else
    check "free X display" false
  fi
  upgrade_phase "$pkg2" "$WORK/v2/qorin-winui.exe"
  uninstall_phase "$pkg2"

  if [ -n "$XVFB_PID" ] && [ -f "$BIN/gui_qorin_winui_backend.exe" ] && [ -f "$BIN/fake_backend.exe" ] && [ -f "$BIN/gui_driver.exe" ]; then
    update_phases
  else
    check "update test prerequisites (Xvfb, test build, fake backend, GUI driver)" false
  fi

  echo "package: $(passes) checks passed, $(failures) failed"
  [ "$(failures)" -eq 0 ]
}

main
