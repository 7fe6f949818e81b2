#!/usr/bin/env bash
# The Windows programs as shipped: file sizes (target: each <= 4 MiB), the DLLs
# they load (system DLLs only, nothing to put beside them), and the console
# program's start-up printing its usage text against a static hello-world,
# both under Wine (target: <= 1.5x).
#   bench/programs.sh            (RUNS=20 may be set; uses build/windows)
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_ROOT="${BUILD_ROOT:-$ROOT/build}"
BIN="$BUILD_ROOT/windows/bin"
RUNS="${RUNS:-20}"

"$ROOT/dev.sh" build >/dev/null
export WINEPREFIX="$BUILD_ROOT/wine/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
"$ROOT/dev.sh" wine-prefix >/dev/null

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
printf '#include <stdio.h>\nint main(void) { puts("hello"); return 0; }\n' >"$WORK/hello.c"
x86_64-w64-mingw32-gcc -O2 -s -static -o "$WORK/hello.exe" "$WORK/hello.c"

limit=$((4 * 1024 * 1024))
status=0
for exe in qorin.exe qorin-winui.exe; do
  size=$(stat -c %s "$BIN/$exe")
  verdict=ok
  [ "$size" -le "$limit" ] || { verdict=MISSED; status=1; }
  printf '%-16s %9d bytes (%.2f MiB, target <= 4) %s\n' "$exe" "$size" "$(awk -v s="$size" 'BEGIN { print s / 1048576 }')" "$verdict"
  # Anything not shipped with Windows would have to be put beside the program.
  foreign=$(x86_64-w64-mingw32-objdump -p "$BIN/$exe" | sed -n 's/^\tDLL Name: //p' |
    grep -viE '^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comctl32|comdlg32|dwmapi|winhttp|bcrypt|ntdll|ws2_32|msvcrt|uxtheme|shlwapi|crypt32|api-ms-win-.*)\.dll$' || true)
  if [ -n "$foreign" ]; then echo "  needs DLLs beside it: $foreign"; status=1; else echo "  system DLLs only"; fi
done

# Median wall time of RUNS starts, after a warm-up, with the Wine server kept up.
wineserver -p </dev/null >/dev/null 2>&1 || true
median() {
  local exe="$1" times=()
  wine "$exe" </dev/null >/dev/null 2>&1 || true
  for _ in $(seq "$RUNS"); do
    local t0 t1
    t0=$(date +%s%N)
    wine "$exe" </dev/null >/dev/null 2>&1 || true
    t1=$(date +%s%N)
    times+=($(((t1 - t0) / 1000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'
}
hello=$(median "$WORK/hello.exe")
qorin=$(median "$BIN/qorin.exe")
ratio=$(awk -v q="$qorin" -v h="$hello" 'BEGIN { printf "%.2f", q / h }')
verdict=$(awk -v r="$ratio" 'BEGIN { print (r <= 1.5) ? 1 : 0 }')
printf 'start-up under Wine (median of %d): hello %d us, qorin usage %d us, ratio %s (target <= 1.5) %s\n' \
  "$RUNS" "$hello" "$qorin" "$ratio" "$([ "$verdict" = 1 ] && echo ok || echo MISSED)"
exit "$status"
