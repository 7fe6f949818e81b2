#!/usr/bin/env bash
# Quillmoor developer entry point: setup | build | test [SUITE] | run [ARGS] | package | fuzz [SECONDS] | wine-prefix | deps
#   test         builds both builds and runs every suite, one summary line each
#   test SUITE   builds what SUITE needs and runs it alone: linux, windows, gui,
#                package or fuzz
#   run          builds and starts the desktop program under Wine (headless:
#                under Xvfb, with a screenshot in build/screenshots/)
#   run ARGS     builds and runs the Linux console program with ARGS
#   deps         prints the module dependency graph and checks the includes against it
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=tests/lib.sh
source "$ROOT/tests/lib.sh"
# Several checkouts or builders can share a machine: BUILD_ROOT keeps their
# build trees apart.
BUILD_ROOT="${BUILD_ROOT:-$ROOT/build}"
LINUX_DIR="$BUILD_ROOT/linux"
WINDOWS_DIR="$BUILD_ROOT/windows"
WINEPREFIX_DIR="$BUILD_ROOT/wine/prefix"
JOBS="${JOBS:-$(nproc)}"

APT_PACKAGES=(
  cmake ninja-build g++ pkg-config
  g++-mingw-w64-x86-64-posix mingw-w64-tools
  googletest libgtest-dev libgmock-dev
  nlohmann-json3-dev libfmt-dev libcurl4-openssl-dev libssl-dev
  wine wine64 xvfb xauth x11-utils xdotool imagemagick fonts-wqy-microhei
  wixl msitools osslsigncode
  clang-19 libclang-rt-19-dev
)

log() { printf '==> %s\n' "$*" >&2; }

cmd_setup() {
  local missing=()
  for p in "${APT_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  log "installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

configure_linux() {
  [ -f "$LINUX_DIR/build.ninja" ] && return 0
  cmake -S "$ROOT" -B "$LINUX_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQORIN_SANITIZE=ON \
    -DCMAKE_CXX_FLAGS="-O1" >/dev/null
}

configure_windows() {
  [ -f "$WINDOWS_DIR/build.ninja" ] && return 0
  cmake -S "$ROOT" -B "$WINDOWS_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64.cmake" -DQORIN_WINEPREFIX="$WINEPREFIX_DIR" >/dev/null
}

build_linux() {
  configure_linux
  log "building Linux (ASan+UBSan) in $LINUX_DIR"
  cmake --build "$LINUX_DIR" -j "$JOBS"
}

build_windows() {
  configure_windows
  log "building Windows (mingw-w64, static) in $WINDOWS_DIR"
  cmake --build "$WINDOWS_DIR" -j "$JOBS"
}

cmd_build() {
  cmd_setup
  build_linux
  build_windows
}

# The graph from the module table (cmake/modules.cmake), layer by layer;
# fails on an upward edge or an include the table does not allow.
cmd_deps() {
  cmake -DQORIN_SOURCE_DIR="$ROOT" -P "$ROOT/cmake/module_graph.cmake"
}

# A throwaway Wine prefix for the tests, made once per build tree.
wine_env() {
  export WINEPREFIX="$WINEPREFIX_DIR" WINEDEBUG=-all WINEARCH=win64
  # No Gecko/Mono prompts; a crash must fail the test, not open a debugger.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
  export LANG="${LANG:-C.UTF-8}"
  case "$LANG" in *UTF-8*|*utf8*) ;; *) export LANG=C.UTF-8 ;; esac
}

cmd_wine_prefix() {
  wine_env
  if [ ! -f "$WINEPREFIX_DIR/.qorin-ready" ]; then
    log "preparing Wine prefix in $WINEPREFIX_DIR"
    rm -rf "$WINEPREFIX_DIR"
    mkdir -p "$WINEPREFIX_DIR"
    (unset DISPLAY; wineboot -i >/dev/null 2>&1 || true)
    wineserver -w
    local reg="$BUILD_ROOT/wine/fonts.reg"
    local font="WenQuanYi Micro Hei"
    {
      printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes]\r\n'
      for f in "MS Shell Dlg" "MS Shell Dlg 2" "Microsoft YaHei" "Microsoft YaHei UI" "SimSun" "Segoe UI" "Tahoma"; do
        printf '"%s"="%s"\r\n' "$f" "$font"
      done
    } >"$reg"
    wine regedit /S "$(winepath -w "$reg")" >/dev/null 2>&1 || true
    cp /usr/share/wine/fonts/{marlett,tahoma,tahomabd}.ttf "$WINEPREFIX_DIR/drive_c/windows/Fonts/" 2>/dev/null || true
    wine reg add 'HKCU\Console' /v FaceName /t REG_SZ /d 'WenQuanYi Micro Hei Mono' /f >/dev/null 2>&1 || true
    wineserver -w
    touch "$WINEPREFIX_DIR/.qorin-ready"
  fi
  # Start the server and its services outside the tests' pipes; otherwise
  # every test waits for them (and can hang on the first one).
  # Exits 2 when a server of this prefix is still running, which is fine.
  wineserver -p </dev/null >/dev/null 2>&1 || true
  wine cmd /c exit 0 </dev/null >/dev/null 2>&1 || true
}

# The one summary line of a suite; a failed suite's whole log goes to
# standard error first. Returns the suite's status.
#   report_suite NAME STATUS LOG START_SECONDS FAILED_TEXT OK_TEXT
report_suite() {
  local name="$1" status="$2" log="$3" seconds=$(($(date +%s) - $4))
  if [ "$status" -ne 0 ]; then
    cat "$log" >&2
    printf '%-8s FAILED  %s (%ss)\n' "$name:" "$5" "$seconds"
  else
    printf '%-8s ok      %s (%ss)\n' "$name:" "$6" "$seconds"
  fi
  return "$status"
}

run_suite() {
  local name="$1" dir="$2"
  shift 2
  local start status=0 log="$BUILD_ROOT/$name-tests.log"
  start=$(date +%s)
  ctest --test-dir "$dir" --output-on-failure -j "$JOBS" "$@" >"$log" 2>&1 || status=$?
  local summary
  summary=$(grep -E 'tests passed|tests failed' "$log" | tail -n 1 || true)
  report_suite "$name" "$status" "$log" "$start" "${summary:-no summary}" "$summary"
}

run_gui_suite() {
  local start status=0 log="$BUILD_ROOT/gui-tests.log"
  start=$(date +%s)
  "$ROOT/tests/gui/run.sh" "$WINDOWS_DIR" "$BUILD_ROOT/screenshots" >"$log" 2>&1 || status=$?
  local okc failc
  okc=$(grep -c '^\[ OK \]' "$log" || true)
  failc=$(grep -c '^\[FAIL\]' "$log" || true)
  report_suite gui "$status" "$log" "$start" "$okc checks passed, $failc failed" \
    "$okc checks passed, screenshots in $BUILD_ROOT/screenshots"
}

# Installs the release package in a copy of the prefix and upgrades it.
run_package_suite() {
  local start status=0 log="$BUILD_ROOT/package-tests.log"
  start=$(date +%s)
  "$ROOT/tests/package/run.sh" "$WINDOWS_DIR" >"$log" 2>&1 || status=$?
  local summary
  summary=$(grep -E '^package:' "$log" | tail -n 1 | sed 's/^package: //')
  report_suite package "$status" "$log" "$start" "${summary:-no summary}" "$summary"
}

TEST_SUITES=(linux windows gui package fuzz)

# One suite, its build already made (and, for the Windows suites, the Wine
# prefix ready); prints its summary line and returns its status.
run_test_suite() {
  case "$1" in
    linux) ASAN_OPTIONS="detect_leaks=1:abort_on_error=0" UBSAN_OPTIONS="print_stacktrace=1" \
      run_suite linux "$LINUX_DIR" ;;
    windows) run_suite windows "$WINDOWS_DIR" --timeout 600 ;;
    gui) run_gui_suite ;;
    package) run_package_suite ;;
    fuzz) run_fuzz_suite ;;
  esac
}

# test SUITE: what that suite needs is built, then the suite alone runs.
test_one_suite() {
  local suite="$1" status=0
  case " ${TEST_SUITES[*]} " in
    *" $suite "*) ;;
    *)
      echo "unknown test suite: $suite (known: ${TEST_SUITES[*]})" >&2
      exit 2
      ;;
  esac
  cmd_setup
  case "$suite" in
    linux) build_linux ;;
    windows | gui | package)
      build_windows
      cmd_wine_prefix
      ;;
    fuzz) ;; # builds its own tree
  esac
  run_test_suite "$suite" || status=$?
  case "$suite" in windows | gui | package) wineserver -k >/dev/null 2>&1 || true ;; esac
  return "$status"
}

cmd_test() {
  if [ $# -gt 1 ]; then
    echo "usage: ./dev.sh test [SUITE]   (SUITE: ${TEST_SUITES[*]})" >&2
    exit 2
  fi
  if [ $# -eq 1 ]; then
    test_one_suite "$1"
    return
  fi
  cmd_build
  local failed=0 gui_failed=0 package_failed=0
  run_test_suite linux || failed=1
  cmd_wine_prefix
  run_test_suite windows || failed=1
  run_test_suite gui || { failed=1; gui_failed=1; }
  run_test_suite package || { failed=1; package_failed=1; }
  wineserver -k >/dev/null 2>&1 || true
  run_test_suite fuzz || failed=1
  local total passed
  total=$(cat "$BUILD_ROOT"/{linux,windows}-tests.log 2>/dev/null | grep -cE '^ *[0-9]+/[0-9]+ Test' || true)
  passed=$(cat "$BUILD_ROOT"/{linux,windows}-tests.log 2>/dev/null | grep -E '^ *[0-9]+/[0-9]+ Test' | grep -c ' Passed ' || true)
  # The GUI and package suites count as one test each, each fuzz target as one.
  total=$((total + 2 + FUZZ_PASSED + FUZZ_FAILED))
  passed=$((passed + FUZZ_PASSED))
  [ "$gui_failed" -eq 0 ] && passed=$((passed + 1))
  [ "$package_failed" -eq 0 ] && passed=$((passed + 1))
  echo "$passed passed, $((total - passed)) failed"
  return "$failed"
}

FUZZ_DIR="$BUILD_ROOT/fuzz"

configure_fuzz() {
  [ -f "$FUZZ_DIR/build.ninja" ] && return 0
  CXX=clang++-19 cmake -S "$ROOT" -B "$FUZZ_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQORIN_FUZZ=ON \
    -DQORIN_TESTS=OFF -DCMAKE_CXX_FLAGS="-O1 -g" >/dev/null
}

# Every fuzz target for SECONDS each, from the committed seed corpus (copied,
# so new inputs stay in the build tree). A crash leaves its input in
# $FUZZ_DIR/artifacts and fails the run. Sets FUZZ_PASSED and FUZZ_FAILED.
FUZZ_PASSED=0
FUZZ_FAILED=0
cmd_fuzz() {
  local seconds="${1:-60}"
  cmd_setup
  configure_fuzz
  # Called in a condition, where errexit is off: a target that does not build
  # must fail the run, not leave the others to pass alone.
  if ! cmake --build "$FUZZ_DIR" -j "$JOBS" >&2; then
    echo "fuzz: the fuzz targets did not build" >&2
    return 1
  fi
  mkdir -p "$FUZZ_DIR/artifacts"
  local failed=0 passed=0 t name start
  for t in "$FUZZ_DIR"/bin/*_fuzz; do
    name=$(basename "$t")
    mkdir -p "$FUZZ_DIR/corpus/$name"
    cp -n "$ROOT/fuzz/corpus/$name/"* "$FUZZ_DIR/corpus/$name/" 2>/dev/null || true
    start=$(date +%s)
    if "$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$FUZZ_DIR/artifacts/$name-" "$FUZZ_DIR/corpus/$name" >"$FUZZ_DIR/$name.log" 2>&1; then
      passed=$((passed + 1))
      printf '%-24s ok      %s execs (%ss)\n' "$name" \
        "$(sed -n 's/^stat::number_of_executed_units: *//p' "$FUZZ_DIR/$name.log")" "$(($(date +%s) - start))"
    else
      failed=$((failed + 1))
      tail -n 30 "$FUZZ_DIR/$name.log" >&2
      printf '%-24s FAILED  see %s\n' "$name" "$FUZZ_DIR/$name.log"
    fi
  done
  FUZZ_PASSED=$passed
  FUZZ_FAILED=$failed
  echo "fuzz: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}

# A short smoke run of every fuzz target inside the test run; the long runs
# belong to ./dev.sh fuzz.
run_fuzz_suite() {
  local start status=0 log="$BUILD_ROOT/fuzz-tests.log"
  start=$(date +%s)
  cmd_fuzz "${FUZZ_SMOKE_SECONDS:-3}" >"$log" 2>&1 || status=$?
  local summary
  summary=$(grep -E '^fuzz: ' "$log" | tail -n 1 | sed 's/^fuzz: //' || true)
  report_suite fuzz "$status" "$log" "$start" "${summary:-build failed}" "$summary"
}

# The Windows Installer package of the Windows build, with its SHA-256 beside it.
cmd_package() {
  cmd_setup
  configure_windows
  if [ -n "$(cache_value "$WINDOWS_DIR" QORIN_DEV_MIRROR_FILE)" ]; then
    echo "package: QORIN_DEV_MIRROR_FILE is set in $WINDOWS_DIR; a release never reads test rows" >&2
    exit 1
  fi
  cmake --build "$WINDOWS_DIR" -j "$JOBS" --target qorin qorin-winui qorin-install-wait >&2
  "$ROOT/packaging/package.sh" "$WINDOWS_DIR/bin" "$(cache_value "$WINDOWS_DIR" QORIN_VERSION)" \
    "$(cache_value "$WINDOWS_DIR" QORIN_VERSION_CODE)" "$BUILD_ROOT/release"
}

# What the program, and the agents it sets up, keep in a Wine user's profile.
# Without it the program starts as it does for a new user.
forget_user_data() {
  local home
  for home in "$WINEPREFIX"/drive_c/users/*/; do
    rm -rf "$home.qorin" "$home.claude" "$home.claude.json" "$home.codex" \
      "$home"Temp/* "$home"AppData/Local/Temp/*
  done
}

# The desktop program under Wine, as a new user sees it: in a prefix of its
# own that no test suite uses (the tests' prefix holds the configuration the
# GUI tests fetched from their fake backend), with the last run's user data
# removed. With a display it opens there and this waits until it ends;
# without one it runs on a private Xvfb long enough for a screenshot and is
# then stopped.
run_desktop() {
  cmd_setup
  configure_windows
  cmake --build "$WINDOWS_DIR" -j "$JOBS" --target qorin qorin-winui >&2
  # wine_env and cmd_wine_prefix, called from here, see this prefix.
  local WINEPREFIX_DIR="$BUILD_ROOT/wine/run-prefix"
  cmd_wine_prefix
  forget_user_data
  local exe="$WINDOWS_DIR/bin/qorin-winui.exe"
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    wine "$exe"
    return
  fi
  local shots="$BUILD_ROOT/screenshots" desk XVFB_DISPLAY XVFB_PID
  start_xvfb 1024x768 || return 1
  mkdir -p "$shots"
  DISPLAY="$XVFB_DISPLAY" wine explorer /desktop=qorin,1000x740 "$exe" >/dev/null 2>&1 &
  desk=$!
  # How long a person would look before the picture is taken.
  sleep "${QORIN_RUN_SECONDS:-8}"
  import -display "$XVFB_DISPLAY" -window root "$shots/run-main-window.png" || true
  kill "$desk" 2>/dev/null || true
  wineserver -k >/dev/null 2>&1 || true
  wait "$desk" 2>/dev/null || true
  stop_xvfb
  log "no display: ran under Xvfb; screenshot in $shots/run-main-window.png"
}

cmd_run() {
  if [ $# -eq 0 ]; then
    run_desktop
    return
  fi
  cmd_setup
  configure_linux
  cmake --build "$LINUX_DIR" -j "$JOBS" --target qorin >&2
  exec "$LINUX_DIR/bin/qorin" "$@"
}

main() {
  local cmd="${1:-}"
  [ $# -gt 0 ] && shift
  case "$cmd" in
    setup) cmd_setup ;;
    build) cmd_build ;;
    test) cmd_test "$@" ;;
    run) cmd_run "$@" ;;
    package) cmd_package ;;
    fuzz) cmd_fuzz "$@" ;;
    wine-prefix) cmd_wine_prefix ;;
    deps) cmd_deps ;;
    *) echo "usage: ./dev.sh setup|build|test [SUITE]|run [ARGS]|package|fuzz [SECONDS]|wine-prefix|deps" >&2; exit 2 ;;
  esac
}

main "$@"
