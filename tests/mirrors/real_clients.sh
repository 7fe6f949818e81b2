#!/usr/bin/env bash
# Opt-in check with the real package tools (npm, pip, go, cargo; not part of
# ./dev.sh test): `qorin sources apply` against mirrors served on 127.0.0.1,
# then each tool asked what it uses and made to fetch from the loopback
# mirror, then `qorin sources reset` and each tool asked again: it must report
# what it reported before. A tool that is not installed is skipped.
#   tests/mirrors/real_clients.sh [path/to/qorin]
set -uo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# shellcheck source=tests/lib.sh
source "$ROOT/tests/lib.sh"
QORIN="${1:-$ROOT/build/linux/bin/qorin}"
WORK="$(mktemp -d)"
SERVER_PID=""
cleanup() {
  [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

failures=0
ok() { printf '[ OK ] %s\n' "$*"; }
bad() {
  printf '[FAIL] %s\n' "$*"
  failures=$((failures + 1))
}
check() { # name, expected, actual
  if [ "$2" = "$3" ]; then ok "$1: $3"; else bad "$1: expected [$2], got [$3]"; fi
}
have() { command -v "$1" >/dev/null 2>&1; }

# A home of its own: the tools' user files and qorin's data go there only.
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config"
mkdir -p "$HOME" "$XDG_CONFIG_HOME"
unset GOENV GOPROXY CARGO_HOME NPM_CONFIG_REGISTRY npm_config_registry PIP_INDEX_URL PIP_CONFIG_FILE
unset HTTP_PROXY HTTPS_PROXY http_proxy https_proxy ALL_PROXY all_proxy
export NO_PROXY=127.0.0.1,localhost
if have cargo; then
  # rustup's proxies find their toolchains through RUSTUP_HOME, which was
  # under the real home.
  export RUSTUP_HOME="${RUSTUP_HOME:-$(dirname "$(dirname "$(command -v cargo)")")/../.rustup}"
  [ -d "$RUSTUP_HOME" ] || unset RUSTUP_HOME
fi

# ---- the loopback mirrors: every tool's probe document and one package ----
SITE="$WORK/site"
python3 - "$SITE" <<'EOF'
import hashlib, io, json, os, sys, tarfile, zipfile
site = sys.argv[1]
def put(rel, data):
    path = os.path.join(site, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())
# npm: the registry's document for the probe package
put("npm/once", json.dumps({"name": "once", "versions": {"1.4.0": {"name": "once", "version": "1.4.0"}}}))
# pip: a simple index with the probe project and a small wheel
whl = io.BytesIO()
with zipfile.ZipFile(whl, "w") as z:
    z.writestr("qorinprobe/__init__.py", "")
    z.writestr("qorinprobe-1.0.dist-info/METADATA", "Metadata-Version: 2.1\nName: qorinprobe\nVersion: 1.0\n")
    z.writestr("qorinprobe-1.0.dist-info/WHEEL", "Wheel-Version: 1.0\nGenerator: test\nRoot-Is-Purelib: true\nTag: py3-none-any\n")
    z.writestr("qorinprobe-1.0.dist-info/RECORD", "")
put("pypi/files/qorinprobe-1.0-py3-none-any.whl", whl.getvalue())
put("pypi/simple/six/index.html", '<a href="../../files/six-1.16.0.tar.gz">six-1.16.0.tar.gz</a>')
put("pypi/simple/qorinprobe/index.html", '<a href="../../files/qorinprobe-1.0-py3-none-any.whl">qorinprobe-1.0-py3-none-any.whl</a>')
# Go: the probe module's list and one module with its info, go.mod and zip
put("go/golang.org/x/mod/@v/list", "v0.1.0\n")
mod = "module example.com/qorinprobe\n\ngo 1.18\n"
put("go/example.com/qorinprobe/@v/list", "v1.0.0\n")
put("go/example.com/qorinprobe/@v/v1.0.0.info", json.dumps({"Version": "v1.0.0", "Time": "2024-01-01T00:00:00Z"}))
put("go/example.com/qorinprobe/@v/v1.0.0.mod", mod)
gz = io.BytesIO()
with zipfile.ZipFile(gz, "w") as z:
    z.writestr("example.com/qorinprobe@v1.0.0/go.mod", mod)
    z.writestr("example.com/qorinprobe@v1.0.0/p.go", "package qorinprobe\n")
put("go/example.com/qorinprobe/@v/v1.0.0.zip", gz.getvalue())
# Cargo: a sparse index with the probe entry and one crate
put("rust/index/config.json", json.dumps({"dl": "http://127.0.0.1:0/none"}))
put("rust/index/cf/g-/cfg-if", json.dumps({"name": "cfg-if", "vers": "1.0.0", "deps": [], "cksum": "0" * 64, "features": {}, "yanked": False}) + "\n")
put("rust/index/qo/ri/qorinprobe", json.dumps({"name": "qorinprobe", "vers": "1.0.0", "deps": [], "cksum": "0" * 64, "features": {}, "yanked": False}) + "\n")
# Flutter: the storage's release list
put("flutter/flutter/flutter_infra_release/releases/releases_windows.json", json.dumps({"base_url": "x", "releases": []}))
EOF
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$SITE" >"$WORK/server.log" 2>&1 &
SERVER_PID=$!
server_port() { sed -n 's/.*port \([0-9]*\).*/\1/p' "$WORK/server.log" | head -1; }
port_known() { [ -n "$(server_port)" ]; }
wait_until 5 port_known || { echo "the loopback server did not start"; exit 1; }
M="http://127.0.0.1:$(server_port)"

# What each tool reports before qorin touches anything.
state() {
  have npm && echo "npm: $(npm config get registry 2>/dev/null)"
  have pip && echo "pip: $(pip config list 2>/dev/null | grep -i index-url)"
  have go && echo "go: $(go env GOPROXY 2>/dev/null)"
  have cargo && echo "cargo: $(cat "$HOME/.cargo/config.toml" 2>/dev/null)"
}
before="$(state)"

for kind in npm pip go rust flutter; do
  case $kind in
    npm) url="$M/npm" ;; pip) url="$M/pypi/simple" ;; go) url="$M/go" ;;
    rust) url="$M/rust" ;; flutter) url="$M/flutter" ;;
  esac
  "$QORIN" sources set "$kind" "$url" >/dev/null || bad "sources set $kind"
done
echo "---- qorin sources apply"
"$QORIN" sources apply || bad "sources apply failed"
echo "---- qorin sources"
"$QORIN" sources

if have npm; then
  check "npm config get registry" "$M/npm/" "$(npm config get registry)"
else echo "[SKIP] npm is not installed"; fi

if have pip; then
  check "pip config list" "global.index-url='$M/pypi/simple'" "$(pip config list | grep -i index-url)"
  if pip download qorinprobe --no-deps --disable-pip-version-check -d "$WORK/pipdl" >"$WORK/pip.log" 2>&1 &&
    [ -f "$WORK/pipdl/qorinprobe-1.0-py3-none-any.whl" ]; then
    ok "pip download from the loopback index"
  else bad "pip download: $(tail -3 "$WORK/pip.log")"; fi
else echo "[SKIP] pip is not installed"; fi

if have go; then
  check "go env GOPROXY" "$M/go,direct" "$(go env GOPROXY)"
  if (cd "$WORK" && GOSUMDB=off GOFLAGS=-mod=mod GOPATH="$WORK/gopath" GOMODCACHE="$WORK/gomod" \
    go mod download -json example.com/qorinprobe@v1.0.0 >"$WORK/go.log" 2>&1); then
    ok "go mod download from the loopback proxy"
  else bad "go mod download: $(tail -3 "$WORK/go.log")"; fi
else echo "[SKIP] go is not installed"; fi

if have cargo; then
  mkdir -p "$WORK/crate/src"
  printf '[package]\nname = "user"\nversion = "0.1.0"\nedition = "2021"\n\n[dependencies]\nqorinprobe = "1"\n' \
    >"$WORK/crate/Cargo.toml"
  : >"$WORK/crate/src/lib.rs"
  if (cd "$WORK/crate" && cargo generate-lockfile >"$WORK/cargo.log" 2>&1) &&
    grep -q 'name = "qorinprobe"' "$WORK/crate/Cargo.lock"; then
    ok "cargo resolves qorinprobe from the loopback sparse index"
  else bad "cargo: $(tail -3 "$WORK/cargo.log")"; fi
else echo "[SKIP] cargo is not installed"; fi

echo "---- qorin sources reset"
"$QORIN" sources reset || bad "sources reset failed"
check "every tool reports what it reported before" "$before" "$(state)"

echo "failures: $failures"
[ "$failures" -eq 0 ]
