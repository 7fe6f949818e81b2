#!/usr/bin/env bash
# GUI tests of qorin-winui.exe under Wine and Xvfb.
# Usage: run.sh WINDOWS_BUILD_DIR SCREENSHOT_DIR
# Needs WINEPREFIX (and the rest of dev.sh's Wine environment) exported.
# Starts its own X server on a free display and stops everything it started.
set -uo pipefail

# shellcheck source=tests/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"

BIN="$1/bin"
SHOTS="$2"
mkdir -p "$SHOTS"

: "${WINEPREFIX:?run through ./dev.sh test, which prepares the Wine prefix}"

WORK="$(mktemp -d "${TMPDIR:-/tmp}/qorin-gui.XXXXXX")"
DESK_PID="" WATCH_PID="" BACKEND_PID=""

# The display scale of the prefix: Wine takes it from LogPixels, in the
# user's desktop settings or, without that, the machine's font settings.
# The scaled phases set both and put back what was there, so later suites
# see the prefix as it was.
DPI_KEYS=("HKCU\\Control Panel\\Desktop" "HKLM\\System\\CurrentControlSet\\Hardware Profiles\\Current\\Software\\Fonts")
declare -A DPI_SAVED=()
DPI_CHANGED=0
set_dpi() {
  local key old
  for key in "${DPI_KEYS[@]}"; do
    if [ "$DPI_CHANGED" -eq 0 ]; then
      old="$(wine reg query "$key" /v LogPixels 2>/dev/null | tr -d '\r' | awk '$1 == "LogPixels" {print $3}')"
      DPI_SAVED["$key"]="$old"
    fi
    wine reg add "$key" /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  done
  DPI_CHANGED=1
}
restore_dpi() {
  [ "$DPI_CHANGED" -eq 1 ] || return 0
  local key
  for key in "${DPI_KEYS[@]}"; do
    if [ -n "${DPI_SAVED[$key]}" ]; then
      wine reg add "$key" /v LogPixels /t REG_DWORD /d "$((DPI_SAVED[$key]))" /f >/dev/null 2>&1
    else
      wine reg delete "$key" /v LogPixels /f >/dev/null 2>&1
    fi
  done
  DPI_CHANGED=0
}

cleanup() {
  restore_dpi
  [ -n "$WATCH_PID" ] && kill "$WATCH_PID" 2>/dev/null
  [ -n "$DESK_PID" ] && kill "$DESK_PID" 2>/dev/null
  [ -n "$BACKEND_PID" ] && kill "$BACKEND_PID" 2>/dev/null
  # The virtual desktop and anything left on it belong to this prefix only.
  wineserver -k >/dev/null 2>&1
  stop_xvfb
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

# Room for the windows at 200 %; pictures show only the test desktop.
start_xvfb 2048x1536 || exit 1
export DISPLAY="$XVFB_DISPLAY"

cp "$BIN/gui_fake_qorin.exe" "$WORK/qorin.exe"
mkdir -p "$WORK/msibin" "$WORK/files"
cp "$BIN/gui_fake_qorin.exe" "$WORK/msibin/msiexec.exe"
printf 'MSI stand-in %s\n' "$(date +%s%N)" >"$WORK/files/qorin-0.2.0.msi"

# The configuration cache and the record of the last automatic install
# outlive a run in the prefix: each phase starts without them, so only its
# own backend decides.
forget_config() { rm -f "$WINEPREFIX"/drive_c/users/*/.qorin/{config.dat,update-attempt.json}; }

# Screenshots on the driver's request: shot-NAME.req -> SHOTS/NAME.png.
# Pointer moves too: pointer-N.req holds "X Y" on the test desktop; the X
# server moves the real pointer there (Wine does not turn a pointer warped by
# another program into motion), with a small step so the window sees motion.
(
  while :; do
    for req in "$WORK"/pointer-*.req; do
      [ -e "$req" ] || continue
      read -r px py <"$req"
      xdotool mousemove "$px" "$py" mousemove "$((px + 1))" "$py" >/dev/null 2>&1
      rm -f "$req"
      : >"${req%.req}.done"
    done
    for req in "$WORK"/shot-*.req; do
      [ -e "$req" ] || continue
      name="$(basename "$req" .req)"
      name="${name#shot-}"
      import -display "$DISPLAY" -window root -crop "$(cat "$WORK/desk-size")+0+0" +repage "$SHOTS/$name.png" 2>/dev/null
      rm -f "$req"
      : >"$WORK/shot-$name.done"
    done
    sleep 0.2
  done
) &
WATCH_PID=$!

# One phase: the program on its own virtual desktop, started in the work
# folder as a user would start it, and the driver attached to it. A phase
# passes only when the driver reached its summary with no failed check.
phase() {
  local name="$1" exe="$2" size="${3:-1000x740}" status=0 out="$WORK/driver-$1.out"
  echo "== phase $name"
  cp "$exe" "$WORK/qorin-winui.exe"
  forget_config
  echo "$size" >"$WORK/desk-size"
  (cd "$WORK" && exec wine explorer /desktop=qorintest,"$size" qorin-winui.exe) >/dev/null 2>&1 &
  DESK_PID=$!
  timeout 300 wine "$BIN/gui_driver.exe" "$(winepath -w "$WORK")" "$name" </dev/null | tee "$out"
  status=${PIPESTATUS[0]}
  if [ "$status" -eq 0 ] && ! driver_finished "$out"; then
    echo "[FAIL] phase $name did not finish: the driver ended without its summary"
    status=1
  fi
  # The program has ended (or was ended by the driver); the desktop goes with it.
  wait_until 5 process_ended "$DESK_PID"
  kill "$DESK_PID" 2>/dev/null
  wait "$DESK_PID" 2>/dev/null
  DESK_PID=""
  return "$status"
}

# The fake backend answers from backend.json, which each phase rewrites.
backend_json() {
  cat >"$WORK/backend.json" <<JSON
{"config": {"featured_provider": "kimi", "invites": {},
            "banner": {"enabled": true, "text": "本地测试横幅：新用户注册 Kimi 送体验额度", "url": "https://example.com/promo"}},
 "update": {"version": "0.2.0", "version_code": 2, "url": "{base}/files/qorin-0.2.0.msi", "sha256": "$1"}}
JSON
}
# The test build of the program reads the backend's address from
# backend-url.txt beside itself; the backend writes it there.
start_backend() {
  rm -f "$WORK/backend-url.txt"
  wine "$BIN/fake_backend.exe" --config "$(winepath -w "$WORK/backend.json")" --files "$(winepath -w "$WORK/files")" \
    --url-file "$(winepath -w "$WORK/backend-url.txt")" --seconds 240 </dev/null >"$WORK/backend.log" 2>&1 &
  BACKEND_PID=$!
  wait_until 60 test -s "$WORK/backend-url.txt" && return 0
  echo "[FAIL] fake backend did not start" && cat "$WORK/backend.log"
  return 1
}

failed=0
phase main "$BIN/qorin-winui.exe" || failed=1

# The same windows at 150 % and 200 %, on a desktop as much larger.
for dpi in 144 192; do
  set_dpi "$dpi"
  phase "dpi$dpi" "$BIN/qorin-winui.exe" "$((1000 * dpi / 96))x$((740 * dpi / 96))" || failed=1
done
restore_dpi

backend_json "$(printf 'a%.0s' $(seq 64))"
if start_backend; then
  phase backend "$BIN/gui_qorin_winui_backend.exe" || failed=1
  backend_json "file:qorin-0.2.0.msi"
  # msiexec is looked up on the path: the stand-in's folder comes first.
  WINEPATH="$(winepath -w "$WORK/msibin")" phase update "$BIN/gui_qorin_winui_backend.exe" || failed=1
  echo "-- fake backend requests:" && cat "$WORK/backend.log"
  kill "$BACKEND_PID" 2>/dev/null
  wait "$BACKEND_PID" 2>/dev/null
  BACKEND_PID=""
else
  failed=1
fi
exit "$failed"
