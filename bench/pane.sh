#!/usr/bin/env bash
# The desktop program's output pane under a burst of 100,000 lines from a task
# (the GUI suite's fake console program prints them as fast as it can): the
# slowest answer of the window to a question while it drains them (target:
# < 5 s, so the window never looks hung) and the time from the task's last
# line to the end text in the pane. The GUI suite's burst check only asks that
# every question is answered; the speed is held here.
#   bench/pane.sh            (uses build/windows; runs the GUI suite once)
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_ROOT="${BUILD_ROOT:-$ROOT/build}"
LOG="$BUILD_ROOT/gui-tests.log"

if ! "$ROOT/dev.sh" test gui; then
  echo "the GUI suite failed; its figures are not a measurement" >&2
  exit 1
fi
line=$(grep -m1 'burst figure:' "$LOG") || {
  echo "no burst figure in $LOG" >&2
  exit 1
}
drain=$(sed -n 's/.*to the end text in the pane: \([0-9]*\) ms.*/\1/p' <<<"$line")
slowest=$(sed -n 's/.*slowest pane answer while draining: \([0-9]*\) ms.*/\1/p' <<<"$line")
verdict=ok
[ "$slowest" -lt 5000 ] || verdict=MISSED
printf 'pane burst: last line to end text %s ms; slowest answer while draining %s ms (target < 5000) %s\n' \
  "$drain" "$slowest" "$verdict"
[ "$verdict" = ok ]
