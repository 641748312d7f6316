#!/usr/bin/env bash
# The Go and Rust bindings as a vendor builds them: against the release library installed into a
# scratch prefix, found through its tarnquist.pc. Go with Debian's golang-go, Rust with Debian's
# cargo and rustc, called by their paths: a rustup cargo or rustc first on PATH is never used,
# and a missing Debian package skips that binding's tests with the reason. Both build offline,
# with every cache, module folder and setting in the scratch folder: nothing is read from
# ~/.cargo, ~/go, ~/.cache/go-build or ~/.config/go, so an earlier run cannot hide a fault.
# Each binding's tests compare its identifiers with the installed program's, and its verify and
# compare answers with the C library's on the shared inputs of tests/bindings/cases.txt, worked
# out now by tests/bindings/reference.c; and once more with no network adapter, where the errors
# come. Their report (explain) is compared with the C library's on every flag combination, and
# once more with the stand-in library (tests/bindings/fake_library.c) loaded in the library's
# place, on each of its answers in tests/bindings/explain_cases.txt. Their receipts, app ids and
# matches are the C library's on tests/bindings/receipt_cases.txt, and the stand-in's on its
# answers there.
set -euo pipefail
cd "$(dirname "$0")/.."

check_prefix=gorust-test
# shellcheck source=scripts/checks.sh
. scripts/checks.sh
# shellcheck source=scripts/identity.sh
. scripts/identity.sh

# Both bindings find the library as a vendor's build does, through tarnquist.pc.
if ! command -v pkg-config >/dev/null; then
  skip "the Go and Rust bindings: $(missing pkg-config pkg-config)"
  finish
  exit
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/prefix"

install_preset release "$prefix"

export PKG_CONFIG_PATH="$libdir/pkgconfig"
# The loader finds the scratch tree's libtarnquist.so.1 as it would find an installed one.
export LD_LIBRARY_PATH="$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
export TARNQUIST_PROGRAM="$prefix/bin/tarnquist"
export TARNQUIST_REFERENCE="$scratch/reference"
export TARNQUIST_CASES="$PWD/tests/bindings/cases.txt"
export TARNQUIST_EXPLAIN_CASES="$PWD/tests/bindings/explain_cases.txt"
export TARNQUIST_RECEIPT_CASES="$PWD/tests/bindings/receipt_cases.txt"

# shellcheck disable=SC2046
check "the C library's answers on the shared inputs" \
  cc -std=c99 -Wall -Wextra -Werror $(pkg-config --cflags tarnquist) tests/bindings/reference.c \
  -o "$TARNQUIST_REFERENCE" $(pkg-config --libs tarnquist)
# The stand-in, under the library's file name in a folder of its own, which the loader is told to
# search first for the runs that take it; and the reference built with it.
stand_in=$scratch/stand-in
mkdir -p "$stand_in"
export TARNQUIST_FAKE_REFERENCE="$scratch/reference-fake"
check "the stand-in library and the C interface's answers through it" bash -c '
  cc -std=c99 -Wall -Wextra -Werror -shared -fPIC -Iinclude tests/bindings/fake_library.c -o "$1/libtarnquist.so.1" &&
  cc -std=c99 -Wall -Wextra -Werror -Iinclude tests/bindings/reference.c tests/bindings/fake_library.c -o "$2"' \
  stand-in "$stand_in" "$TARNQUIST_FAKE_REFERENCE"
with_stand_in=(env LD_LIBRARY_PATH="$stand_in:$LD_LIBRARY_PATH")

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
# No network and no other toolchain: the module has no dependencies. The build cache, GOPATH and
# its module cache live here, and no go env file is read (GOENV=off).
go=/usr/bin/go
go_env=(env GOPROXY=off GOTOOLCHAIN=local GOFLAGS= GOENV=off GOCACHE="$scratch/go-cache"
  GOPATH="$scratch/go" GOMODCACHE="$scratch/go/pkg/mod")
go_formatted() {
  local unformatted
  unformatted=$(/usr/bin/gofmt -l bindings/go)
  [ -z "$unformatted" ] || { echo "gofmt would change: $unformatted" >&2; return 1; }
}
go_vet() { (cd bindings/go && "${go_env[@]}" "$go" vet ./...); }
go_tests() {
  (cd bindings/go && "$@" "${go_env[@]}" "$go" test -count=1 -v ./... >"$scratch/go.log" 2>&1) ||
    { cat "$scratch/go.log" >&2; return 1; }
  grep -E '^(--- |ok|FAIL)' "$scratch/go.log"
}
# Without cgo the package cannot work: the build stops on a name that says what to do.
go_without_cgo() {
  local out
  out=$(cd bindings/go && CGO_ENABLED=0 "${go_env[@]}" "$go" build ./... 2>&1) && { echo "it built without cgo" >&2; return 1; }
  grep -q 'tarnquist_needs_cgo__build_with_CGO_ENABLED_1' <<<"$out" || { echo "$out" >&2; return 1; }
}
# The library linked into a vendor's program, as doc.go tells: an install whose library folder
# holds only libtarnquist.a, and tarnquist.pc's Libs.private given to the linker.
go_static_program() {
  local static=$scratch/static-prefix app=$scratch/static-app line program
  cp -a "$prefix" "$static" && find "$static" -name 'libtarnquist.so*' -delete
  mkdir -p "$app"
  printf 'module example.com/static\n\ngo 1.19\n\nrequire tarnquist.example/tarnquist v0.0.0\n\nreplace tarnquist.example/tarnquist => %s\n' \
    "$PWD/bindings/go" >"$app/go.mod"
  cat >"$app/main.go" <<'GO'
package main

import (
	"fmt"

	"tarnquist.example/tarnquist"
)

func main() {
	id, err := tarnquist.ComputerID(tarnquist.Adapter)
	if err != nil {
		fmt.Println("ComputerID: Cannot get ComputerID")
		return
	}
	fmt.Println("ComputerID: " + id)
}
GO
  (cd "$app" && PKG_CONFIG_PATH="$(dirname "$(find "$static" -name tarnquist.pc | head -n 1)")" \
    CGO_LDFLAGS="-lstdc++ -lpthread" "${go_env[@]}" "$go" build -o "$scratch/static-id" .) || return 1
  ! readelf -d "$scratch/static-id" | grep -q 'NEEDED.*libtarnquist' || { echo "it still needs libtarnquist" >&2; return 1; }
  line=$(env -u LD_LIBRARY_PATH "$scratch/static-id") && program=$("$TARNQUIST_PROGRAM" -m)
  [ "$line" = "$program" ] || { echo "static Go program: $line; tarnquist -m: $program" >&2; return 1; }
}
if [ -x "$go" ] && [ -x /usr/bin/gofmt ]; then
  check "the Go module is gofmt-clean" go_formatted
  check "with CGO_ENABLED=0 the Go build stops on a name that says cgo and libtarnquist are needed" go_without_cgo
  check "a Go program with libtarnquist.a linked in needs no libtarnquist and prints what tarnquist -m prints" \
    go_static_program
  check "the Go module passes go vet" go_vet
  check "the Go binding ($("${go_env[@]}" "$go" version))" go_tests
  # Only the tests that know the stand-in: the others compare with the installed program.
  go_stand_in_tests() {
    (cd bindings/go && "${with_stand_in[@]}" "${go_env[@]}" "$go" test -count=1 -v \
      -run '^(TestExplainGivesWhatTheCInterfaceGives|TestReceiptsAndAppIDsGiveWhatTheCInterfaceGives|TestMatchGivesWhatTheCInterfaceGives)$' \
      ./... >"$scratch/go-stand-in.log" 2>&1) || { cat "$scratch/go-stand-in.log" >&2; return 1; }
    grep -E '^(--- |ok|FAIL)' "$scratch/go-stand-in.log" && [ "$(grep -c '^--- PASS' "$scratch/go-stand-in.log")" = 3 ]
  }
  check "the Go binding's report, receipts, app ids and matches with the stand-in library: each of its answers" \
    go_stand_in_tests
  if [ -z "$no_network_skip" ]; then
    check "the Go binding without network adapters" go_tests "${no_network[@]}"
  else
    skip "the Go binding without network adapters: $no_network_skip"
  fi
else
  skip "the Go binding: $(missing "$go" golang-go)"
fi

# ---- Rust --------------------------------------------------------------------------------------
# Cargo reads Cargo.toml alone: each crate's fields must say what the project's identity and the
# header say. tarnquist-sys links the library (and only it may: `links`); tarnquist is the API.
crate_field_is() {
  local value
  value=$(sed -n "s/^$2 = \(.*\)\$/\1/p" "bindings/rust/$1/Cargo.toml")
  [ "$value" = "$3" ] || { echo "$1/Cargo.toml's $2 is ${value:-missing}, not $3" >&2; return 1; }
}
header_version=$(sed -n 's/^#define TARNQUIST_VERSION "\(.*\)"$/\1/p' include/tarnquist/tarnquist.h)
for crate in tarnquist tarnquist-sys; do
  for field in "name \"$crate\"" "version \"$header_version\"" "license \"$(identity LICENSE)\"" \
               "authors [\"$(identity AUTHOR)\"]"; do
    check "$crate/Cargo.toml's ${field%% *} is ${field#* }" crate_field_is "$crate" "${field%% *}" "${field#* }"
  done
done
check "tarnquist-sys/Cargo.toml links \"tarnquist\"" crate_field_is tarnquist-sys links '"tarnquist"'
check "tarnquist-sys depends on no other crate" bash -c \
  '[ -z "$(sed -n "/^\[dependencies\]/,/^\[/{/^[a-z]/p}" bindings/rust/tarnquist-sys/Cargo.toml)" ]'
# shellcheck disable=SC2046
check "every Go and Rust source names the licence on its first line" \
  has_licence_line bindings/go/*.go $(find bindings/rust -name target -prune -o -name '*.rs' -print)

# Built from a copy, so that cargo's Cargo.lock and target/ land in the scratch folder. Cargo's
# home (its registry, its settings) is here too, and its compiler is named: cargo runs the rustc
# first on PATH otherwise, which may be rustup's proxy into ~/.rustup.
cargo=/usr/bin/cargo
cargo_env=(env CARGO_HOME="$scratch/cargo-home" CARGO_TARGET_DIR="$scratch/cargo" RUSTC=/usr/bin/rustc
  RUSTDOC=/usr/bin/rustdoc)
rust_skip=""
if [ ! -x "$cargo" ]; then
  rust_skip=$(missing "$cargo" cargo)
elif [ ! -x /usr/bin/rustc ]; then
  rust_skip=$(missing /usr/bin/rustc rustc)
fi
if [ -z "$rust_skip" ]; then
  cp -r bindings/rust "$scratch/rust"
  rm -rf "$scratch/rust/target" "$scratch/rust/Cargo.lock"
  # Every variable the tests read is set here, so a test that says it skipped is a fault.
  rust_tests() {
    (cd "$scratch/rust" && "$@" "${cargo_env[@]}" "$cargo" test --offline -- --nocapture >"$scratch/cargo.log" 2>&1) ||
      { cat "$scratch/cargo.log" >&2; return 1; }
    grep -E '^test |^test result' "$scratch/cargo.log"
    ! grep '^skipped:' "$scratch/cargo.log" >&2
  }
  # Linked in: the test programs need no libtarnquist.so.1, and the library is not on the
  # loader's path when they run.
  rust_static_tests() {
    local needing
    rm -rf "$scratch/cargo"
    rust_tests env -u TARNQUIST_LIB_DIR TARNQUIST_STATIC=1 || return 1
    local programs=() test_program
    for test_program in "$scratch"/cargo/debug/deps/binding-*; do
      [ -f "$test_program" ] && [ -x "$test_program" ] && programs+=("$test_program")
    done
    [ ${#programs[@]} -gt 0 ] || { echo "no test program in $scratch/cargo/debug/deps" >&2; return 1; }
    needing=$(for test_program in "${programs[@]}"; do
      readelf -d "$test_program" | grep -q 'NEEDED.*libtarnquist' && echo "$test_program"
    done)
    [ -z "$needing" ] || { echo "still needs libtarnquist.so.1: $needing" >&2; return 1; }
  }
  check "the Rust crate linked through pkg-config ($("$cargo" --version), $(/usr/bin/rustc --version))" \
    rust_tests env -u TARNQUIST_LIB_DIR
  # Only the tests that know the stand-in: the others compare with the installed program. One
  # thread: each sets the variable that the stand-in reads.
  rust_stand_in_tests() {
    (cd "$scratch/rust" && "$@" "${with_stand_in[@]}" "${cargo_env[@]}" "$cargo" test --offline --test binding -- \
      --exact --test-threads=1 explain_gives_what_the_c_interface_gives receipts_give_what_the_c_interface_gives \
      match_gives_what_the_c_interface_gives >"$scratch/cargo-stand-in.log" 2>&1) ||
      { cat "$scratch/cargo-stand-in.log" >&2; return 1; }
    grep -E '^test |^test result' "$scratch/cargo-stand-in.log" &&
      grep -q '^test result: ok. 3 passed' "$scratch/cargo-stand-in.log"
  }
  check "the Rust crate's report, receipts, app ids and matches with the stand-in library: each of its answers" \
    rust_stand_in_tests env -u TARNQUIST_LIB_DIR
  if [ -z "$no_network_skip" ]; then
    check "the Rust crate without network adapters" rust_tests "${no_network[@]}" env -u TARNQUIST_LIB_DIR
  else
    skip "the Rust crate without network adapters: $no_network_skip"
  fi
  # With TARNQUIST_LIB_DIR the build does not ask pkg-config at all.
  check "the Rust crate linked from TARNQUIST_LIB_DIR" \
    rust_tests env PKG_CONFIG=/bin/false TARNQUIST_LIB_DIR="$libdir"
  check "the Rust crate with TARNQUIST_STATIC=1: libtarnquist.a linked in, through pkg-config --static" \
    rust_static_tests
else
  skip "the Rust binding: $rust_skip"
fi

finish
