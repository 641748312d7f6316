#!/usr/bin/env bash
# Everything `make test` runs, each thing built once in one tree, each suite run once; a failing
# suite does not stop the others, and the run ends with a table of every suite (passed, failed,
# skipped, time) and every skip with its reason. Exits 1 when anything failed.
#
#   scripts/test.sh [SUITE...]    the suites named, in their order (default: all)
#
# Suites: unit, system (the dev tree's tests, under AddressSanitizer and UBSan), fuzz (each
# fuzz target for a few seconds), tsan (the library's threads under ThreadSanitizer), library
# (as a vendor builds against it), gorust, bullseye (inside a Debian 11 root), aarch64 (tests
# and programs under qemu-user), packages (what every package holds, and built twice the same),
# bindings (npm and .NET packages). Each suite's output is in build/test-logs/<suite>.log.
#
# The trees: dev, release, windows, windows32 (the 32-bit DLL alone), aarch64 (one tree for its
# packages and its tests), fuzz (the fuzz targets only), tsan (the library's tests only), and the
# reproducibility copy of the release, windows and windows32 trees that the packages suite makes
# in a scratch folder. A tree that another suite needs is handed to it by path from here
# (TARNQUIST_RELEASE_DIR, TARNQUIST_WINDOWS_DIR), never looked up by the tests themselves.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

all_suites=(unit system fuzz tsan library gorust bullseye aarch64 packages bindings)
if [ $# -gt 0 ]; then suites=("$@"); else suites=("${all_suites[@]}"); fi
for suite in "${suites[@]}"; do
  [[ " ${all_suites[*]} " == *" $suite "* ]] || { echo "test: no suite '$suite' (${all_suites[*]})" >&2; exit 2; }
done
wants() { [[ " ${suites[*]} " == *" $1 "* ]]; }

logs=$root/build/test-logs
rm -rf "$logs"
mkdir -p "$logs"
results=$logs/results.jsonl
summary() { python3 scripts/test_summary.py "$@"; }

scripts/tools.sh test

# Every download made here is built as a release is: with the date of the last commit, so that
# the packages suite can build them again elsewhere and compare the bytes.
if [ -z "${SOURCE_DATE_EPOCH:-}" ] && git rev-parse --git-dir >/dev/null 2>&1; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
  export SOURCE_DATE_EPOCH
fi

# run SUITE KIND COMMAND...: runs the command with its output to the terminal and the suite's
# log, and records what it passed, failed and skipped (KIND: scripts/test_summary.py).
run() {
  local suite=$1 kind=$2 start status
  shift 2
  echo "==== $suite: $*"
  start=$(date +%s)
  "$@" 2>&1 | tee "$logs/$suite.log"
  status=${PIPESTATUS[0]}
  summary record "$results" "$suite" "$kind" "$status" $(($(date +%s) - start)) "$logs/$suite.log" \
    "$logs/$suite.xml"
  return "$status"
}
# skip SUITE REASON: the suite did not run, for the reason given.
skip() {
  echo "==== $1: SKIPPED: $2"
  summary record "$results" "$1" skip 0 0 "$2"
}
# build PRESET [TARGET...]: configures and builds a tree, its output in build-PRESET.log;
# counted as a suite of its own only when it fails.
build() {
  local preset=$1 start status=0 log=$logs/build-$1.log
  shift
  echo "==== build $preset"
  start=$(date +%s)
  # A subshell: the loop's exit ends the build, not the runner.
  (
    cmake --preset "$preset" && cmake --build --preset "$preset" &&
      for target in "$@"; do cmake --build --preset "$preset" --target "$target" || exit 1; done
  ) >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$log"
    echo "build-$preset: FAILED: configure and build (see $log)" >>"$log"
    summary record "$results" "build-$preset" lines "$status" $(($(date +%s) - start)) "$log"
  fi
  echo "build $preset: $(($(date +%s) - start)) s" >>"$logs/build-times.txt"
  return "$status"
}
have() { scripts/tools.sh --have "$@" >/dev/null; }
lacks() { echo "missing Debian packages: $(scripts/tools.sh --have "$@"); scripts/tools.sh $* installs them as root"; }

# ---- The trees the suites share --------------------------------------------------------------
release_ok=""
windows_ok=""
windows_why=""
aarch64_ok=""
aarch64_why=""
if wants system || wants library || wants gorust || wants bullseye || wants packages || wants bindings || wants aarch64; then
  build release tarnquist-o2 && release_ok=1
fi
# cross_tree PRESET: builds a cross-built tree when its tools are there; PRESET_why says why not.
cross_tree() {
  local why=""
  if ! have "$1"; then
    why=$(lacks "$1")
  elif ! build "$1"; then
    why="the $1 build failed"
  fi
  printf -v "${1}_why" '%s' "$why"
  [ -z "$why" ]
}
if wants system || wants packages || wants bindings; then
  cross_tree windows && windows_ok=1
fi
# The DLL for 32-bit Windows processes: the packages suite checks it, the .nupkg carries it.
if wants packages || wants bindings; then
  cross_tree windows32 || true
fi
if wants aarch64 || wants packages || wants bindings; then
  cross_tree aarch64 && aarch64_ok=1
fi

# ---- The dev tree: unit and system tests -----------------------------------------------------
if wants unit || wants system; then
  if ! have check; then
    wants unit && skip unit "$(lacks check)"
    wants system && skip system "$(lacks check)"
  elif build dev; then
    wants unit && run unit ctest ctest --preset dev -L '^unit$' --output-junit "$logs/unit.xml"
    if wants system; then
      system_env=()
      [ -n "$release_ok" ] && system_env+=("TARNQUIST_RELEASE_DIR=$root/build/release")
      [ -n "$windows_ok" ] && system_env+=("TARNQUIST_WINDOWS_DIR=$root/build/windows")
      run system ctest env "${system_env[@]}" ctest --preset dev -LE '^unit$' --output-junit "$logs/system.xml"
    fi
  fi
fi

# ---- The fuzz targets, and the library's threads under ThreadSanitizer ----------------------
if wants fuzz; then
  if have fuzz; then run fuzz lines fuzz/run_all.sh 5; else skip fuzz "$(lacks fuzz)"; fi
fi
if wants tsan && build tsan; then
  run tsan gtest ./build/tsan/tests/tarnquist_library_tests --gtest_filter='LibraryThreads.*' \
    --gtest_output="xml:$logs/tsan.xml"
fi

# ---- What builds on the release tree ----------------------------------------------------------
for suite in library gorust bullseye; do
  wants $suite || continue
  if [ -z "$release_ok" ]; then skip $suite "the release build failed"; continue; fi
  run $suite lines "scripts/$suite-test.sh"
done

# ---- Linux on 64-bit ARM: the tests under qemu-user, then the programs and the library -------
if wants aarch64; then
  if [ -n "$aarch64_ok" ]; then
    run aarch64-tests ctest ctest --preset aarch64 --output-junit "$logs/aarch64-tests.xml"
    run aarch64 lines scripts/aarch64-test.sh
  else
    skip aarch64 "$aarch64_why"
  fi
fi

# ---- The packages and the bindings, last: they hold what every tree built ---------------------
if wants packages; then
  if [ -n "$release_ok" ]; then run packages lines scripts/package-test.sh; else skip packages "the release build failed"; fi
fi
if wants bindings; then
  if [ -n "$release_ok" ]; then run bindings lines scripts/bindings-test.sh; else skip bindings "the release build failed"; fi
fi

[ -f "$logs/build-times.txt" ] && cat "$logs/build-times.txt"
summary print "$results"
