#!/usr/bin/env bash
# Makes sure the tools of the tests of the built programs are present: strace, which traces
# what a run does to the system. As root the missing ones are installed with apt-get;
# otherwise they are named, and the traced test reports itself skipped (failed under CI).
set -uo pipefail

missing=()
command -v strace >/dev/null || missing+=(strace)
# The library's test: the examples through pkg-config, the binding with Debian's python3, the
# ABI check with abidiff.
command -v pkg-config >/dev/null || missing+=(pkg-config)
[ -x /usr/bin/python3 ] || missing+=(python3)
command -v abidiff >/dev/null || missing+=(abigail-tools)
# The library on an older system: a Debian 11 root made with debootstrap.
command -v debootstrap >/dev/null || missing+=(debootstrap)
# The bindings' tests: Node.js with npm and the TypeScript compiler, and Mono.
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)
command -v tsc >/dev/null || missing+=(node-typescript)
command -v mcs >/dev/null || missing+=(mono-mcs)
command -v mono >/dev/null || missing+=(mono-runtime)

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
    echo "test-tools: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    { apt-get update -qq && apt-get install -y -qq "${missing[@]}" >/dev/null; } ||
      echo "test-tools: could not install ${missing[*]}" >&2
  else
    echo "test-tools: missing packages: ${missing[*]} (apt-get install ${missing[*]})" >&2
  fi
fi
exit 0
