#!/usr/bin/env bash
# Writes the update signature of a package: ECDSA P-256 over its SHA-256,
# stored as r then s (32 bytes each, big-endian) rather than openssl's DER.
#   packaging/sign-update.sh PRIVATE_KEY_PEM PACKAGE [OUT]   (OUT: PACKAGE.sig)
set -euo pipefail
key="$1" pkg="$2" out="${3:-$2.sig}"
der="$(mktemp)"
trap 'rm -f "$der"' EXIT
openssl dgst -sha256 -sign "$key" -out "$der" "$pkg"
hex=$(openssl asn1parse -inform DER -in "$der" |
  awk -F: '/ INTEGER / { v = $NF; while (length(v) < 64) v = "0" v; printf "%s", v }')
[ ${#hex} -eq 128 ] || { echo "sign-update: unexpected signature from openssl" >&2; exit 1; }
perl -e 'print pack("H*", $ARGV[0])' "$hex" >"$out"
