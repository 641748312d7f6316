#!/usr/bin/env bash
# Signs Windows programs and libraries in place with osslsigncode (Authenticode, SHA-256), when
# a key is given through the environment:
#   TARNQUIST_SIGN_PKCS12      the PKCS#12 file (.p12/.pfx) with the certificate and its key
#   TARNQUIST_SIGN_PASSWORD    its password (may be empty)
#   TARNQUIST_SIGN_TIMESTAMP   optional: the URL of an RFC 3161 time-stamp server, so that the
#                              signature stays valid after the certificate expires
# Without TARNQUIST_SIGN_PKCS12 it changes nothing and says so. The password never appears on a
# command line (where other users could read it); it is handed over in a file only the current
# user can read, removed again at once.
#
# Usage: scripts/sign-windows.sh FILE.exe|FILE.dll...
set -euo pipefail

if [ -z "${TARNQUIST_SIGN_PKCS12:-}" ]; then
  echo "sign-windows: TARNQUIST_SIGN_PKCS12 is not set; the files stay unsigned"
  exit 0
fi
if [ ! -r "$TARNQUIST_SIGN_PKCS12" ]; then
  echo "sign-windows: cannot read the key file $TARNQUIST_SIGN_PKCS12" >&2
  exit 1
fi
if ! command -v osslsigncode >/dev/null; then
  echo "sign-windows: osslsigncode is not installed (apt-get install osslsigncode)" >&2
  exit 1
fi
if [ $# -eq 0 ]; then
  echo "usage: $0 FILE..." >&2
  exit 2
fi

scratch=$(umask 077 && mktemp -d)
trap 'rm -rf "$scratch"' EXIT
printf '%s' "${TARNQUIST_SIGN_PASSWORD:-}" >"$scratch/password"

timestamp=()
if [ -n "${TARNQUIST_SIGN_TIMESTAMP:-}" ]; then
  timestamp=(-ts "$TARNQUIST_SIGN_TIMESTAMP")
fi

for file in "$@"; do
  name=$(basename "$file")
  # A file is replaced only by a complete signed copy; a failure leaves it as it was.
  osslsigncode sign -pkcs12 "$TARNQUIST_SIGN_PKCS12" -readpass "$scratch/password" -h sha256 \
    -n "tarnquist" "${timestamp[@]}" -in "$file" -out "$scratch/$name" >"$scratch/log" 2>&1 ||
    { cat "$scratch/log" >&2; echo "sign-windows: could not sign $file" >&2; exit 1; }
  cat "$scratch/$name" >"$file"
  rm -f "$scratch/$name"
  echo "sign-windows: signed $file${timestamp:+ (time-stamped)}"
done
