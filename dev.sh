#!/usr/bin/env bash
# Quillmoor developer entry point: setup | build | test | run [ARGS] | wine-prefix
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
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
  wine wine64 xvfb xauth imagemagick fonts-wqy-microhei
  wixl msitools
  clang libclang-rt-14-dev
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

cmd_build() {
  cmd_setup
  configure_linux
  configure_windows
  log "building Linux (ASan+UBSan) in $LINUX_DIR"
  cmake --build "$LINUX_DIR" -j "$JOBS"
  log "building Windows (mingw-w64, static) in $WINDOWS_DIR"
  cmake --build "$WINDOWS_DIR" -j "$JOBS"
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
  wineserver -p </dev/null >/dev/null 2>&1 || true  # already running is fine
  wine cmd /c exit 0 </dev/null >/dev/null 2>&1 || true
}

run_suite() {
  local name="$1" dir="$2"
  shift 2
  local start end status=0
  start=$(date +%s)
  ctest --test-dir "$dir" --output-on-failure -j "$JOBS" "$@" >"$BUILD_ROOT/$name-tests.log" 2>&1 || status=$?
  end=$(date +%s)
  local summary
  summary=$(grep -E 'tests passed|tests failed' "$BUILD_ROOT/$name-tests.log" | tail -n 1 || true)
  if [ "$status" -ne 0 ]; then
    cat "$BUILD_ROOT/$name-tests.log" >&2
    printf '%-8s FAILED  %s (%ss)\n' "$name:" "${summary:-no summary}" "$((end - start))"
  else
    printf '%-8s ok      %s (%ss)\n' "$name:" "$summary" "$((end - start))"
  fi
  return "$status"
}

cmd_test() {
  cmd_build
  local failed=0
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=0" UBSAN_OPTIONS="print_stacktrace=1" \
    run_suite linux "$LINUX_DIR" || failed=1
  cmd_wine_prefix
  run_suite windows "$WINDOWS_DIR" --timeout 600 || failed=1
  wineserver -k >/dev/null 2>&1 || true
  local total passed
  total=$(cat "$BUILD_ROOT"/{linux,windows}-tests.log 2>/dev/null | grep -cE '^ *[0-9]+/[0-9]+ Test' || true)
  passed=$(cat "$BUILD_ROOT"/{linux,windows}-tests.log 2>/dev/null | grep -E '^ *[0-9]+/[0-9]+ Test' | grep -c ' Passed ' || true)
  echo "$passed passed, $((total - passed)) failed"
  return "$failed"
}

cmd_run() {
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
    test) cmd_test ;;
    run) cmd_run "$@" ;;
    wine-prefix) cmd_wine_prefix ;;
    *) echo "usage: ./dev.sh setup|build|test|run [ARGS]|wine-prefix" >&2; exit 2 ;;
  esac
}

main "$@"
