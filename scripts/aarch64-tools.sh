#!/usr/bin/env bash
# Makes sure the tools of the aarch64 cross build and of its runs under emulation are present:
# Debian's cross compilers and C library for arm64, qemu-user (qemu-aarch64), and GoogleTest's
# sources (the cross tests build them). As root, installs the missing ones with apt-get;
# otherwise names them, and the aarch64 tests and packages are skipped. Exits 0 when everything
# is there, so that the caller can build for aarch64.
set -uo pipefail

have_all() {
  command -v aarch64-linux-gnu-g++ >/dev/null && command -v aarch64-linux-gnu-gcc >/dev/null &&
    [ -f /usr/aarch64-linux-gnu/include/stdio.h ] && command -v qemu-aarch64 >/dev/null &&
    [ -f /usr/src/googletest/CMakeLists.txt ]
}

missing=()
command -v aarch64-linux-gnu-gcc >/dev/null || missing+=(gcc-aarch64-linux-gnu)
command -v aarch64-linux-gnu-g++ >/dev/null || missing+=(g++-aarch64-linux-gnu)
[ -f /usr/aarch64-linux-gnu/include/stdio.h ] || missing+=(libc6-dev-arm64-cross)
command -v qemu-aarch64 >/dev/null || missing+=(qemu-user)
[ -f /usr/src/googletest/CMakeLists.txt ] || missing+=(googletest)

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
    echo "aarch64-tools: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    if ! { apt-get update -qq && apt-get install -y -qq "${missing[@]}" >/dev/null; }; then
      echo "aarch64-tools: could not install ${missing[*]}" >&2
    fi
  else
    echo "aarch64-tools: missing packages: ${missing[*]} (apt-get install ${missing[*]});" \
         "the aarch64 build, its tests under qemu and its packages are skipped" >&2
  fi
fi

have_all
