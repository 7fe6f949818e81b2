# shellcheck shell=bash
# Shell helpers shared by dev.sh and the test suites; sourced, never run.
# Safe under `set -e`: a helper fails only where its result says so.
# Every wait here is for a condition with a limit, never a fixed time: a
# loaded machine only makes it slower, never wrong.

# wait_until SECONDS COMMAND...: runs COMMAND until it succeeds (0) or
# SECONDS (whole seconds) have passed (1). The limit is wall-clock time, not
# a count of tries, so a slow COMMAND does not stretch it.
wait_until() {
  local limit=$(($1 * 1000000)) start
  shift
  start=${EPOCHREALTIME//[!0-9]/}
  until "$@"; do
    ((${EPOCHREALTIME//[!0-9]/} - start < limit)) || return 1
    sleep 0.1
  done
}

# process_ended PID: the process is gone (or was never ours to see).
process_ended() { ! kill -0 "$1" 2>/dev/null; }

# cache_value BUILD_DIR NAME: a value from the build tree's CMake cache.
cache_value() { sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"; }

# free_display [FIRST]: the first X display number from FIRST (90 unless
# given) to 199 with neither a lock file nor a socket.
free_display() {
  local n
  for n in $(seq "${1:-90}" 199); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
      echo "$n"
      return 0
    fi
  done
  return 1
}

# start_xvfb WIDTHxHEIGHT [FIRST]: an X server on the first free display from
# FIRST, started in the background of the calling shell; returns once it
# accepts connections. Sets XVFB_DISPLAY (":N") and XVFB_PID, which
# stop_xvfb uses. Another run can take a display between the search and the
# start: then the lock names the other server, this one ends, and the next
# free display is tried.
start_xvfb() {
  local size="$1" n="${2:-90}"
  XVFB_DISPLAY="" XVFB_PID=""
  while n="$(free_display "$n")"; do
    Xvfb ":$n" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
    XVFB_PID=$!
    wait_until 30 xvfb_settled "$n" "$XVFB_PID" || true
    if xvfb_serving "$n" "$XVFB_PID"; then
      # shellcheck disable=SC2034 # the caller's
      XVFB_DISPLAY=":$n"
      return 0
    fi
    stop_xvfb
    n=$((n + 1))
  done
  echo "no free X display" >&2
  return 1
}
# xvfb_serving N PID: the server PID holds display N's lock and listens.
xvfb_serving() {
  local owner=""
  read -r owner 2>/dev/null <"/tmp/.X$1-lock"
  [ "$owner" = "$2" ] && [ -e "/tmp/.X11-unix/X$1" ] && ! process_ended "$2"
}
xvfb_settled() { process_ended "$2" || xvfb_serving "$1" "$2"; }

stop_xvfb() {
  [ -n "${XVFB_PID:-}" ] || return 0
  kill "$XVFB_PID" 2>/dev/null || true
  wait "$XVFB_PID" 2>/dev/null || true
  XVFB_PID=""
}

# driver_finished OUTPUT: the GUI driver's output ends with its summary and
# no check failed. The driver's exit status alone does not prove that: a
# Wine program whose server is stopped under it ends with status 0.
driver_finished() { grep -qx 'gui driver: 0 failed check(s)' "$1"; }
