#!/usr/bin/env bash
# Makes sure the tools of the Windows build, its Wine tests and its signing test (osslsigncode,
# with a throwaway certificate made by openssl) are present: as root, installs
# the missing ones with apt-get; otherwise names them, and the Wine tests report themselves
# skipped. Exits 0 when the cross compiler is there, so that the caller can build tarnquist.exe.
set -uo pipefail

missing=()
command -v x86_64-w64-mingw32-g++ >/dev/null || missing+=(mingw-w64)
command -v wine >/dev/null || missing+=(wine wine64)
command -v ip >/dev/null || missing+=(iproute2)
command -v osslsigncode >/dev/null || missing+=(osslsigncode)
command -v openssl >/dev/null || missing+=(openssl)

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
    echo "windows-tools: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    if ! { apt-get update -qq && apt-get install -y -qq "${missing[@]}" >/dev/null; }; then
      echo "windows-tools: could not install ${missing[*]}" >&2
    fi
  else
    echo "windows-tools: missing packages: ${missing[*]} (apt-get install ${missing[*]});" \
         "the Windows build and its Wine tests are skipped" >&2
  fi
fi

command -v x86_64-w64-mingw32-g++ >/dev/null
