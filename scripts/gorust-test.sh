#!/usr/bin/env bash
# The Go and Rust bindings as a vendor builds them: against the release library installed into a
# scratch prefix, found through its tarnquist.pc. Go with Debian's golang-go, Rust with Debian's
# cargo (whichever cargo is on PATH when Debian's is not there), both offline. Each binding's
# tests compare its identifiers with the installed program's, and its verify and compare answers
# with the C library's on the shared inputs of tests/bindings/cases.txt, worked out now by
# tests/bindings/reference.c; and once more with no network adapter, where the errors come.
# Missing tools are installed with apt-get as root, otherwise the binding's tests are skipped
# with the reason (failed when CI is set).
set -euo pipefail
cd "$(dirname "$0")/.."

check_prefix=gorust-test
# shellcheck source=scripts/checks.sh
. scripts/checks.sh

skip() {
  if [ -n "${CI:-}" ]; then
    fail "$1"
  else
    echo "$check_prefix: SKIPPED: $1"
  fi
}

# The package that gives a missing command, installed when we may.
install_missing() {
  local command=$1 package=$2
  command -v "$command" >/dev/null && return 0
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
    echo "$check_prefix: installing $package"
    { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$package" >/dev/null; } ||
      echo "$check_prefix: could not install $package" >&2
  fi
  command -v "$command" >/dev/null
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/prefix"

install_preset release "$prefix"

export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
# The loader finds the scratch tree's libtarnquist.so.1 as it would find an installed one.
export LD_LIBRARY_PATH="$prefix/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
export TARNQUIST_PROGRAM="$prefix/bin/tarnquist"
export TARNQUIST_REFERENCE="$scratch/reference"
export TARNQUIST_CASES="$PWD/tests/bindings/cases.txt"

# shellcheck disable=SC2046
check "the C library's answers on the shared inputs" \
  cc -std=c99 -Wall -Wextra -Werror $(pkg-config --cflags tarnquist) tests/bindings/reference.c \
  -o "$TARNQUIST_REFERENCE" $(pkg-config --libs tarnquist)

# With no network adapter, host mode gives a random first part and adapter mode no identifier:
# each binding's tests run once more there, in a network namespace with its own /sys, beside the
# program run in the same place.
no_network=(unshare --net --mount --propagation private sh -c 'mount -t sysfs sysfs /sys && exec "$@"' no-network)
no_network_skip=""
if ! "${no_network[@]}" true 2>/dev/null; then
  no_network_skip="a network namespace with its own /sys needs root (unshare --net --mount)"
fi
if [ -z "$no_network_skip" ]; then
  no_adapters_seen() {
    local host adapter
    host=$("${no_network[@]}" "$TARNQUIST_PROGRAM")
    adapter=$("${no_network[@]}" "$TARNQUIST_PROGRAM" -m)
    [[ "$host" == *-MDBj-* && "$adapter" == "ComputerID: Cannot get ComputerID" ]] ||
      { echo "without adapters the program printed: $host / $adapter" >&2; return 1; }
  }
  check "without network adapters the program prints a random first part, and no adapter-mode identifier" no_adapters_seen
fi

# ---- Go ----------------------------------------------------------------------------------------
# No network and no other toolchain: the module has no dependencies, and the caches live here.
go_env=(env GOPROXY=off GOTOOLCHAIN=local GOFLAGS= GOCACHE="$scratch/go-cache" GOPATH="$scratch/go")
go_formatted() {
  local unformatted
  unformatted=$(gofmt -l bindings/go)
  [ -z "$unformatted" ] || { echo "gofmt would change: $unformatted" >&2; return 1; }
}
go_tests() {
  (cd bindings/go && "$@" "${go_env[@]}" go test -count=1 -v ./... >"$scratch/go.log" 2>&1) ||
    { cat "$scratch/go.log" >&2; return 1; }
  grep -E '^(--- |ok|FAIL)' "$scratch/go.log"
}
if install_missing go golang-go; then
  check "the Go module is gofmt-clean" go_formatted
  check "the Go module passes go vet" bash -c "cd bindings/go && ${go_env[*]} go vet ./..."
  check "the Go binding ($("${go_env[@]}" go version))" go_tests
  if [ -z "$no_network_skip" ]; then
    check "the Go binding without network adapters" go_tests "${no_network[@]}"
  else
    skip "the Go binding without network adapters: $no_network_skip"
  fi
else
  skip "the Go binding: go is missing (apt-get install golang-go)"
fi

# ---- Rust --------------------------------------------------------------------------------------
# Built from a copy, so that cargo's Cargo.lock and target/ land in the scratch folder.
cargo=/usr/bin/cargo
[ -x "$cargo" ] || cargo=$(command -v cargo || true)
if [ -z "$cargo" ] && install_missing cargo cargo; then
  cargo=/usr/bin/cargo
fi
if [ -n "$cargo" ]; then
  cp -r bindings/rust "$scratch/rust"
  rm -rf "$scratch/rust/target" "$scratch/rust/Cargo.lock"
  rust_tests() {
    (cd "$scratch/rust" && "$@" CARGO_TARGET_DIR="$scratch/cargo" "$cargo" test --offline >"$scratch/cargo.log" 2>&1) ||
      { cat "$scratch/cargo.log" >&2; return 1; }
    grep -E '^test |^test result' "$scratch/cargo.log"
  }
  check "the Rust crate linked through pkg-config ($("$cargo" --version))" rust_tests env -u TARNQUIST_LIB_DIR
  if [ -z "$no_network_skip" ]; then
    check "the Rust crate without network adapters" rust_tests "${no_network[@]}" env -u TARNQUIST_LIB_DIR
  else
    skip "the Rust crate without network adapters: $no_network_skip"
  fi
  # With TARNQUIST_LIB_DIR the build does not ask pkg-config at all.
  check "the Rust crate linked from TARNQUIST_LIB_DIR" \
    rust_tests env PKG_CONFIG=/bin/false TARNQUIST_LIB_DIR="$prefix/lib"
else
  skip "the Rust binding: cargo is missing (apt-get install cargo)"
fi

finish
