#!/usr/bin/env bash
# The library as a vendor gets it: installed from the release build into a scratch prefix, the
# C and C++ examples built against that tree through pkg-config (shared and static) and through
# find_package, each printing what the installed program prints in both modes; the header alone
# under strict C99 and C++; the Python binding with Debian's python3; and the shared library's
# ABI against the committed baseline (abidiff, from abigail-tools).
set -euo pipefail
cd "$(dirname "$0")/.."

check_prefix=library-test
# shellcheck source=scripts/checks.sh
. scripts/checks.sh

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/prefix"

cmake --preset release >/dev/null
cmake --build --preset release
cmake --install build/release --prefix "$prefix" >/dev/null

# ---- What the library exports ------------------------------------------------------------------
so="$prefix/lib/libtarnquist.so.1"
exports_only_the_interface() {
  local others
  others=$(nm -D --defined-only "$so" | awk '$2 != "A" {print $3}' | grep -v '^tarnquist_' || true)
  [ -z "$others" ] || { echo "also exported: $others" >&2; return 1; }
}
check "the shared library exports only tarnquist_* symbols" exports_only_the_interface
# The C library with its loader, and the system's unwinder (libgcc_s, which glibc itself loads
# to cancel threads), through which a log sink's exception passes the library.
needs_only_libc() {
  local needed
  needed=$(objdump -p "$so" | awk '$1 == "NEEDED" {print $2}' | grep -vxE 'libc\.so\.6|ld-linux-x86-64\.so\.2|libgcc_s\.so\.1' || true)
  [ -z "$needed" ] || { echo "needs: $needed" >&2; return 1; }
}
check "the shared library needs only the C library and the unwinder (no C++ runtime)" needs_only_libc
check "its soname carries the major version" bash -c "objdump -p '$so' | grep -q 'SONAME *libtarnquist.so.1$'"

# tarnquist-check reads identifiers and nothing of the machine: the format alone, no platform layer.
check_without_platform() {
  local symbols
  symbols=$(nm -C build/release/tarnquist-check | grep -E ' platform_| linux_' || true)
  [ -z "$symbols" ] || { echo "tarnquist-check links: $symbols" >&2; return 1; }
}
check "tarnquist-check links no platform layer" check_without_platform

# ---- The header alone --------------------------------------------------------------------------
printf '#include <tarnquist/tarnquist.h>\nint main(void) { return TARNQUIST_OK; }\n' >"$scratch/header.c"
check "the header compiles as strict C99" \
  cc -std=c99 -pedantic -Wall -Wextra -Werror -I"$prefix/include" -c "$scratch/header.c" -o "$scratch/header.o"
check "the header compiles as C++" \
  c++ -x c++ -std=c++11 -pedantic -Wall -Wextra -Werror -I"$prefix/include" -c "$scratch/header.c" -o "$scratch/header.o"

# ---- The examples, built four ways -------------------------------------------------------------
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
cflags=$(pkg-config --cflags tarnquist)
libs=$(pkg-config --libs tarnquist)
static_libs=$(pkg-config --static --libs tarnquist | sed 's/-ltarnquist/-l:libtarnquist.a/')
mkdir -p "$scratch/bin"
# shellcheck disable=SC2086
check "C example through pkg-config" \
  cc -std=c99 -Wall -Werror $cflags examples/computer_id.c -o "$scratch/bin/c-pkg-config" $libs -Wl,-rpath,"$prefix/lib"
# shellcheck disable=SC2086
check "C++ example through pkg-config" \
  c++ -std=c++17 -Wall -Werror $cflags examples/computer_id.cpp -o "$scratch/bin/cxx-pkg-config" $libs -Wl,-rpath,"$prefix/lib"
# shellcheck disable=SC2086
check "C example linked statically through pkg-config --static" \
  cc -std=c99 -Wall -Werror $cflags examples/computer_id.c -o "$scratch/bin/c-static" $static_libs
find_package_builds() {
  cmake -S examples -B "$scratch/examples" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null &&
    cmake --build "$scratch/examples" >/dev/null &&
    cp "$scratch/examples/computer_id_c" "$scratch/bin/c-find-package" &&
    cp "$scratch/examples/computer_id_cxx" "$scratch/bin/cxx-find-package"
}
check "C and C++ examples through find_package(tarnquist CONFIG)" find_package_builds

# A C++ program whose log sink throws: the exception reaches it through the shipped library (its
# own C++ runtime inside), and the next call answers as the first did.
cat >"$scratch/throwing_sink.cpp" <<'EOF'
#include <tarnquist/tarnquist.h>
#include <cstring>
#include <stdexcept>
static void sink(void *, int, const char *) { throw std::runtime_error("from the sink"); }
static int call(char *id) { std::size_t size = TARNQUIST_ID_SIZE; return tarnquist_computer_id(TARNQUIST_HOST, id, &size, nullptr); }
int main() {
    char first[TARNQUIST_ID_SIZE], thrown[TARNQUIST_ID_SIZE], next[TARNQUIST_ID_SIZE];
    const int status = call(first);
    bool caught = false;
    tarnquist_set_log(sink, nullptr, 3);
    try { call(thrown); } catch (const std::runtime_error &e) { caught = std::strcmp(e.what(), "from the sink") == 0; }
    tarnquist_set_log(nullptr, nullptr, 0);
    return caught && call(next) == status && (status < 0 || std::strcmp(first + 19, next + 19) == 0) ? 0 : 1;
}
EOF
# shellcheck disable=SC2086
check "a log sink's exception passes the shared library, and the next call answers" bash -c \
  "c++ -std=c++17 $cflags '$scratch/throwing_sink.cpp' -o '$scratch/throwing_sink' $libs -Wl,-rpath,'$prefix/lib' &&
   timeout 60 '$scratch/throwing_sink'"

# The program's line, and an example's; a random first part differs from call to call, so only
# what follows it is compared then.
comparable() {
  local line=$1
  if [[ "$line" == *-MDBj-* ]]; then echo "random-group${line#ComputerID: ????-????-????-????}"; else echo "$line"; fi
}
for mode in "" -m; do
  expected=$(comparable "$("$prefix/bin/tarnquist" $mode)")
  for example in "$scratch"/bin/*; do
    same_line() { [ "$(comparable "$("$1" $mode)")" = "$expected" ] || { echo "$1 $mode: $("$1" $mode)" >&2; return 1; }; }
    check "$(basename "$example") ${mode:-(host mode)} prints what tarnquist prints" same_line "$example"
  done
done

# ---- Python ------------------------------------------------------------------------------------
python_binding() {
  PYTHONPATH="$prefix/lib/python3/dist-packages" /usr/bin/python3 tests/python/binding_test.py "$prefix/bin/tarnquist" 2>&1 |
    tail -n 3 | grep -q '^OK'
}
if [ -x /usr/bin/python3 ]; then
  check "the Python binding (Debian's python3)" python_binding
else
  fail "the Python binding: /usr/bin/python3 is missing (apt-get install python3)"
fi

# ---- ABI ---------------------------------------------------------------------------------------
# Additions (a new function) keep the ABI; any other difference in what the library exports, or
# in a type its functions take (a field moved in tarnquist_report), fails, and abidiff says what.
# abidiff's status is a bit field (4: a change, 8: an incompatible one); with added symbols left
# out, any non-zero status is a change to the interface that callers already use.
abi_kept() {
  local status=0
  abidiff --no-added-syms abi/libtarnquist.so.1.abi "$so" >"$scratch/abidiff" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    cat "$scratch/abidiff" >&2
    echo "abidiff status $status: a break bumps the soname and records a new baseline (docs/library.md)" >&2
    return 1
  fi
}
if command -v abidiff >/dev/null; then
  check "the shared library's ABI is compatible with abi/libtarnquist.so.1.abi" abi_kept
else
  fail "ABI check: abidiff is missing (apt-get install abigail-tools)"
fi

finish
