#!/usr/bin/env bash
# GUI tests of qorin-winui.exe under Wine and Xvfb.
# Usage: run.sh WINDOWS_BUILD_DIR SCREENSHOT_DIR
# Needs WINEPREFIX (and the rest of dev.sh's Wine environment) exported.
# Starts its own X server on a free display and stops everything it started.
set -uo pipefail

BIN="$1/bin"
SHOTS="$2"
mkdir -p "$SHOTS"

free_display() {
  local n
  for n in $(seq 90 199); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
      echo "$n"
      return 0
    fi
  done
  return 1
}

: "${WINEPREFIX:?run through ./dev.sh test, which prepares the Wine prefix}"

WORK="$(mktemp -d "${TMPDIR:-/tmp}/qorin-gui.XXXXXX")"
XVFB_PID="" DESK_PID="" WATCH_PID=""
cleanup() {
  [ -n "$WATCH_PID" ] && kill "$WATCH_PID" 2>/dev/null
  [ -n "$DESK_PID" ] && kill "$DESK_PID" 2>/dev/null
  # The virtual desktop and anything left on it belong to this prefix only.
  wineserver -k >/dev/null 2>&1
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

DISPLAY_NUM="$(free_display)" || { echo "no free X display" >&2; exit 1; }
Xvfb ":$DISPLAY_NUM" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$DISPLAY_NUM" ] && break; sleep 0.1; done
export DISPLAY=":$DISPLAY_NUM"

cp "$BIN/qorin-winui.exe" "$WORK/qorin-winui.exe"
cp "$BIN/gui_fake_qorin.exe" "$WORK/qorin.exe"

# The program on its own virtual desktop, started in the work folder.
(cd "$WORK" && exec wine explorer /desktop=qorintest,1000x740 qorin-winui.exe) >/dev/null 2>&1 &
DESK_PID=$!

# Screenshots on the driver's request: shot-NAME.req -> SHOTS/NAME.png.
(
  while :; do
    for req in "$WORK"/shot-*.req; do
      [ -e "$req" ] || continue
      name="$(basename "$req" .req)"
      name="${name#shot-}"
      import -display "$DISPLAY" -window root "$SHOTS/$name.png" 2>/dev/null
      rm -f "$req"
      : >"$WORK/shot-$name.done"
    done
    sleep 0.2
  done
) &
WATCH_PID=$!

timeout 300 wine "$BIN/gui_driver.exe" "$(winepath -w "$WORK")" </dev/null
