#!/usr/bin/env bash
# Throughput and peak memory of `qorin download` next to curl, both saving the
# same 256 MiB file from a loopback server. qorin also hashes and verifies it.
# Targets: throughput >= 0.9x curl, peak memory <= 16 MiB.
#   bench/download.sh            (RUNS=3 SIZE_MIB=256 JOBS=2 may be set)
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_ROOT="${BUILD_ROOT:-$ROOT/build}"
BENCH_DIR="$BUILD_ROOT/bench-release"
RUNS="${RUNS:-3}"
SIZE_MIB="${SIZE_MIB:-256}"
JOBS="${JOBS:-2}"

for tool in curl python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done

# A Release build of its own, without sanitizers or tests.
if [ ! -f "$BENCH_DIR/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BENCH_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQORIN_SANITIZE=OFF -DQORIN_TESTS=OFF >/dev/null
fi
cmake --build "$BENCH_DIR" --target qorin -j "$JOBS" >/dev/null
QORIN="$BENCH_DIR/bin/qorin"

WORK="$(mktemp -d)"
SERVER_PID=""
cleanup() {
  if [ -n "$SERVER_PID" ]; then kill "$SERVER_PID" 2>/dev/null || true; wait "$SERVER_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

mkdir -p "$WORK/www" "$WORK/out"
head -c "$((SIZE_MIB * 1024 * 1024))" /dev/urandom >"$WORK/www/payload.bin"
DIGEST="$(sha256sum "$WORK/www/payload.bin" | cut -d' ' -f1)"
PORT="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
# sendfile() keeps the server off the CPU: on a 2-core machine a busy server
# would take the core the client's hashing needs and measure the server.
python3 "$ROOT/bench/sendfile_server.py" "$WORK/www" "$PORT" >/dev/null 2>&1 &
SERVER_PID=$!
URL="http://127.0.0.1:$PORT/payload.bin"
for _ in $(seq 100); do curl -sf -o /dev/null -r 0-0 "$URL" && break; sleep 0.1; done

# Runs one download under /usr/bin/time; prints "seconds maxrss_kib".
measure() {
  local log="$WORK/time.log"
  rm -f "$WORK/out/"*
  /usr/bin/time -v -o "$log" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; cat "$log" >&2; exit 1; }
  local wall rss
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$log")
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$log")
  # Elapsed is [h:]mm:ss.cc
  python3 -c "import sys; p=sys.argv[1].split(':'); print(sum(float(x)*60**i for i,x in enumerate(reversed(p))), sys.argv[2])" "$wall" "$rss"
}

best() {  # best time and the largest peak over RUNS runs
  local bt="" br=0 t r
  for _ in $(seq "$RUNS"); do
    read -r t r < <(measure "$@")
    if [ -z "$bt" ] || python3 -c "import sys; sys.exit(0 if float(sys.argv[1])<float(sys.argv[2]) else 1)" "$t" "$bt"; then bt=$t; fi
    [ "$r" -gt "$br" ] && br=$r
  done
  echo "$bt $br"
}

read -r CURL_T CURL_R < <(best curl -s -f -o "$WORK/out/curl.bin" "$URL")
read -r QORIN_T QORIN_R < <(best "$QORIN" download "$URL" --out "$WORK/out/qorin.bin" --sha256 "$DIGEST")
# qorin flushes the file to stable storage before it renames it into place;
# curl leaves it in the page cache. The same durability for curl, for reference:
read -r SYNC_T SYNC_R < <(best sh -c 'curl -s -f -o "$1" "$2" && sync "$1"' sh "$WORK/out/curl-sync.bin" "$URL")

python3 - "$SIZE_MIB" "$CURL_T" "$CURL_R" "$QORIN_T" "$QORIN_R" "$RUNS" "$SYNC_T" <<'PY'
import sys
size, ct, cr, qt, qr, runs = float(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4]), int(sys.argv[5]), sys.argv[6]
st = float(sys.argv[7])
ctp, qtp = size / ct, size / qt
print(f"download of {size:.0f} MiB over loopback (best of {runs} runs; peak = largest maximum RSS)")
print(f"{'':8} {'seconds':>8} {'MiB/s':>8} {'peak MiB':>9}")
print(f"{'curl':8} {ct:8.2f} {ctp:8.1f} {cr/1024:9.1f}")
print(f"{'qorin':8} {qt:8.2f} {qtp:8.1f} {qr/1024:9.1f}   (also SHA-256 verified)")
ratio = qtp / ctp
print(f"throughput ratio qorin/curl: {ratio:.2f} (target >= 0.90) {'ok' if ratio >= 0.9 else 'MISSED'}")
print(f"qorin peak memory: {qr/1024:.1f} MiB (target <= 16) {'ok' if qr/1024 <= 16 else 'MISSED'}")
print(f"for reference, curl + sync of the file: {st:.2f} s; ratio qorin/(curl + sync): {(size/qt)/(size/st):.2f}")
PY
