#!/usr/bin/env bash
# The library as a vendor gets it: installed from the release build into a scratch prefix, the
# C and C++ examples built against that tree through pkg-config (shared and static) and through
# find_package, each printing what the installed program prints in both modes; the header alone
# under strict C99 and C++; the Python binding with Debian's python3; and the shared library's
# ABI against the committed baseline (abidiff, from abigail-tools). Also what a vendor ships: no
# C library symbol newer than GLIBC_2.17 in any dynamic file, full RELRO, the library stripped
# with its debug file apart, none of the program's code inside, and a static archive that
# defines nothing but the interface (a program with globals of the same names links beside it).
set -euo pipefail
cd "$(dirname "$0")/.."

check_prefix=library-test
# shellcheck source=scripts/checks.sh
. scripts/checks.sh
# shellcheck source=scripts/identity.sh
. scripts/identity.sh

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/prefix"

install_preset release "$prefix"

# ---- The licence -------------------------------------------------------------------------------
check "the install puts LICENSE beside the README" cmp LICENSE "$prefix/share/doc/tarnquist/LICENSE"
check "the installed header and Python module name the licence on their first line" \
  has_licence_line "$prefix/include/tarnquist/tarnquist.h" "$prefix/lib/python3/dist-packages/tarnquist/__init__.py"

# ---- What the library exports ------------------------------------------------------------------
so="$libdir/libtarnquist.so.1"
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

# ---- Where it loads: the oldest C library it asks for -------------------------------------------
# Every dynamic file installed, the library and any program that is not static, needs no symbol
# version of the C library newer than glibc_baseline (scripts/checks.sh).
dynamic_files=0
for file in "$prefix"/bin/* "$libdir"/*.so*; do
  [ -f "$file" ] && [ ! -L "$file" ] && readelf -d "$file" 2>/dev/null | grep NEEDED >/dev/null || continue
  dynamic_files=$((dynamic_files + 1))
  check "$(basename "$file") needs no C library symbol newer than GLIBC_$glibc_baseline" within_glibc_baseline "$file"
done
check "the glibc check found the shared library among the dynamic files" test "$dynamic_files" -ge 1

# ---- As it ships: hardened, stripped, its debug information apart ------------------------------
check "the shared library binds every symbol at load (BIND_NOW)" \
  bash -c "readelf -d '$so' | grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW'"
check "the shared library has a read-only relocation segment (GNU_RELRO)" \
  bash -c "readelf -lW '$so' | grep -q GNU_RELRO"
debug_file="$libdir/.debug/libtarnquist.so.1.0.0.debug"
stripped_with_link() {
  # grep reads all (no -q): under pipefail, readelf cut short by a closed pipe would fail.
  ! readelf -S "$so" | grep ' \.debug_info\| \.symtab' >/dev/null ||
    { echo "debug information or symbols left" >&2; return 1; }
  readelf -p .gnu_debuglink "$so" | grep 'libtarnquist\.so\.1\.0\.0\.debug' >/dev/null &&
    readelf -S "$debug_file" | grep ' \.debug_info' >/dev/null
}
check "the shared library is stripped, and names its installed debug file" stripped_with_link
same_build() {
  [ "$(readelf -n "$so" | awk '/Build ID/ {print $3}')" = "$(readelf -n "$debug_file" | awk '/Build ID/ {print $3}')" ]
}
check "the debug file belongs to this build of the library (same build ID)" same_build

# The command-line program's parts stay in the program: no option scanner, no console wait, no
# environment and no standard streams in a library that runs inside someone else's process.
imports_nothing_of_the_program() {
  local found
  found=$(nm -D --undefined-only "$so" | awk '{print $2}' | sed 's/@.*//' |
    grep -xE 'getenv|secure_getenv|stdin|stdout|stderr|getc|getchar|fgetc|fgets|fwrite|fputs|puts|printf|fprintf|vfprintf|fputc|putchar|fflush' || true)
  [ -z "$found" ] || { echo "imports: $found" >&2; return 1; }
  found=$(nm "$debug_file" | awk '{print $NF}' |
    grep -E 'next_option|option_index|option_argument|scan_position|run_tarnquist|wait_for_enter|verbosity_from_text|console_is_own' || true)
  [ -z "$found" ] || { echo "defines: $found" >&2; return 1; }
}
check "the shared library holds none of the program's code (options, environment, streams, console)" \
  imports_nothing_of_the_program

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
export PKG_CONFIG_PATH="$libdir/pkgconfig"
mkdir -p "$scratch/bin"
pkg_config_skip=""
command -v pkg-config >/dev/null || pkg_config_skip=$(missing pkg-config pkg-config)
if [ -z "$pkg_config_skip" ]; then
  cflags=$(pkg-config --cflags tarnquist)
  libs=$(pkg-config --libs tarnquist)
  static_libs=$(pkg-config --static --libs tarnquist | sed 's/-ltarnquist/-l:libtarnquist.a/')
  # shellcheck disable=SC2086
  check "C example through pkg-config" \
    cc -std=c99 -Wall -Werror $cflags examples/computer_id.c -o "$scratch/bin/c-pkg-config" $libs -Wl,-rpath,"$libdir"
  # shellcheck disable=SC2086
  check "C++ example through pkg-config" \
    c++ -std=c++17 -Wall -Werror $cflags examples/computer_id.cpp -o "$scratch/bin/cxx-pkg-config" $libs -Wl,-rpath,"$libdir"
  # shellcheck disable=SC2086
  check "C example linked statically through pkg-config --static" \
    cc -std=c99 -Wall -Werror $cflags examples/computer_id.c -o "$scratch/bin/c-static" $static_libs
  # A vendor's program with globals named as the library's own insides, static against the archive.
  # shellcheck disable=SC2086
  check "a C program defining option_index, IdMode, diagnostic_level (-fcommon)... links statically" \
    cc -std=c99 -fcommon -Wall -Werror $cflags tests/fixtures/link/name_clash.c -o "$scratch/bin/c-name-clash" $static_libs
else
  skip "the examples through pkg-config (shared, static, and beside clashing names): $pkg_config_skip"
fi
archive_exports_only_the_interface() {
  local others
  others=$(nm --defined-only -g "$libdir/libtarnquist.a" | awk 'NF == 3 {print $3}' | grep -v '^tarnquist_' || true)
  [ -z "$others" ] || { echo "also defined: $others" >&2; return 1; }
}
check "the static archive defines only tarnquist_* symbols" archive_exports_only_the_interface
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
    // The second part and the flags: a random first part differs, and the check field with it.
    return caught && call(next) == status && (status < 0 || std::strncmp(first + 19, next + 19, 25) == 0) ? 0 : 1;
}
EOF
if [ -z "$pkg_config_skip" ]; then
  # shellcheck disable=SC2086
  check "a log sink's exception passes the shared library, and the next call answers" bash -c \
    "c++ -std=c++17 $cflags '$scratch/throwing_sink.cpp' -o '$scratch/throwing_sink' $libs -Wl,-rpath,'$libdir' &&
     timeout 60 '$scratch/throwing_sink'"
else
  skip "a log sink's exception through the shared library: $pkg_config_skip"
fi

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

# ---- Under memory pressure -------------------------------------------------------------------
# A host process whose Nth allocation fails, for every N that one call reaches in each mode
# (tests/library/allocation/, the allocator preloaded): the call either gives the identifier it
# gives without pressure, or fails. A random first part or the disk in the adapters' place would
# pass a failure off as another machine; and no log line reaches the sink empty.
cc -std=c99 -O2 -shared -fPIC -o "$scratch/failing_allocator.so" tests/library/allocation/failing_allocator.c
cc -std=c99 -Wall -Werror -I"$prefix/include" tests/library/allocation/allocation_host.c -o "$scratch/allocation_host" \
  -L"$libdir" -ltarnquist -Wl,-rpath,"$libdir" -ldl
every_allocation_fails_honestly() {
  local mode=$1 expected n=1 reached status identifier empty
  read -r reached status expected empty < <(LD_PRELOAD="$scratch/failing_allocator.so" "$scratch/allocation_host" "$mode" 0)
  [ "$status" = 0 ] || { echo "$mode mode without pressure: status $status" >&2; return 1; }
  while :; do
    read -r reached status identifier empty < <(LD_PRELOAD="$scratch/failing_allocator.so" "$scratch/allocation_host" "$mode" "$n")
    [ "$reached" = 1 ] || break
    if { [ "$status" = 0 ] && [ "$identifier" != "$expected" ]; } || [ "$status" -gt 0 ] || [ "$empty" != 0 ]; then
      echo "$mode mode, allocation $n failing: status $status, $identifier, $empty empty log lines (without pressure: $expected)" >&2
      return 1
    fi
    n=$((n + 1))
    [ "$n" -le 10000 ] || { echo "$mode mode: more than 10000 allocations in one call" >&2; return 1; }
  done
  [ "$n" -gt 1 ] || { echo "$mode mode: the call made no allocation the preloaded allocator saw" >&2; return 1; }
  echo "$mode mode: $((n - 1)) allocations, each failed in turn" >&2
}
for mode in host adapter; do
  check "every allocation of one call in $mode mode failed in turn: the same identifier or a failure" \
    every_allocation_fails_honestly "$mode"
done

# ---- The report ---------------------------------------------------------------------------------
# tarnquist-explain's report on this machine, and in a network namespace without adapters: valid
# by the published schema, naming the identifiers that tarnquist prints there, with the quality
# that fits (a random first part is ephemeral; adapter mode without adapters unavailable).
schema=docs/schema/tarnquist-report-1.schema.json
report_fields() {
  /usr/bin/python3 -c '
import json, sys
report = json.load(open(sys.argv[1]))
for mode in ("host", "adapter"):
    told = report["identifiers"][mode]
    print(mode, told["status"], told["identifier"], told["quality"]["verdict"])
' "$1"
}
report_agrees() {
  local where=$1 file=$scratch/report-$1.json line mode status identifier verdict expected
  shift
  "$@" "$prefix/bin/tarnquist-explain" --json >"$file" || { echo "tarnquist-explain failed $where" >&2; return 1; }
  /usr/bin/python3 tests/tools/validate_report.py "$schema" "$file" || return 1
  while read -r mode status identifier verdict; do
    expected=$("$@" "$prefix/bin/tarnquist" $([ "$mode" = adapter ] && echo -m))
    expected=${expected#ComputerID: }
    case $expected in
      "Cannot get ComputerID") [ "$status/$identifier/$verdict" = unavailable/None/unavailable ] ;;
      ????-????-????-????-*-MDBj-*) [ "$status" = random ] && [ "$verdict" = ephemeral ] &&
                                    [ "${identifier:20:24}" = "${expected:20:24}" ] ;;
      *) [ "$identifier" = "$expected" ] ;;
    esac || { echo "$where, $mode mode: the report says $status $identifier $verdict; tarnquist prints $expected" >&2; return 1; }
  done < <(report_fields "$file")
}
if /usr/bin/python3 -c 'import jsonschema' 2>/dev/null; then
  check "tarnquist-explain --json on this machine: valid, and the identifiers tarnquist prints" report_agrees here env
  if [ "$(id -u)" = 0 ] && unshare -n true 2>/dev/null; then
    check "tarnquist-explain --json without adapters: random and ephemeral in host mode, unavailable in adapter mode" \
      report_agrees netns unshare -n
  else
    skip "the report without adapters: no network namespace of its own here (unshare -n needs root)"
  fi
  # A container with a network namespace of its own (tests/tools/container_like.sh): it is told
  # as a container, with its evidence, and both identifiers as ephemeral.
  told_as_container() {
    report_agrees container tests/tools/container_like.sh "$scratch" || return 1
    /usr/bin/python3 - "$scratch/report-container.json" <<'PYTHON'
import json, sys
report = json.load(open(sys.argv[1]))
environment = report["environment"]
sources = {item["source"] for item in environment["evidence"] if item["topic"] == "container"}
problems = []
if environment["container"] != {"answer": "yes", "kind": "docker"}:
    problems.append(f"container: {environment['container']}")
if environment["own_network_namespace"]["answer"] != "yes":
    problems.append(f"own network namespace: {environment['own_network_namespace']}")
if "dockerenv-file" not in sources:
    problems.append(f"container evidence: {sorted(sources)}")
host = report["identifiers"]["host"]["quality"]
if [reason["code"] for reason in host["reasons"]] != ["random-first-part", "container-network-namespace"]:
    problems.append(f"host quality: {host}")
if report["interfaces"]:
    problems.append(f"interfaces: {report['interfaces']}")
# The veth pair and the loopback are there, named as no adapters.
others = sorted(item["name"] for item in report["other_interfaces"] or [])
if others != ["eth0", "eth1", "lo"]:
    problems.append(f"other interfaces: {report['other_interfaces']}")
for problem in problems:
    print(problem, file=sys.stderr)
sys.exit(1 if problems else 0)
PYTHON
  }
  if [ "$(id -u)" = 0 ] && container_reason=$(tests/tools/container_like.sh "$scratch" true 2>&1); then
    check "tarnquist-explain --json in a container-like place: a docker container with its own network namespace, ephemeral" \
      told_as_container
  else
    skip "the report in a container-like place: ${container_reason:-it needs root}"
  fi
  explained_as_text() { "$prefix/bin/tarnquist-explain" | grep -q '^Host mode: '; }
  check "tarnquist-explain prints the report as text by default" explained_as_text
else
  skip "the report's checks: $(missing /usr/lib/python3/dist-packages/jsonschema/__init__.py python3-jsonschema)"
fi

# ---- Receipts and app ids -----------------------------------------------------------------------
# Under a vendor's key file: one receipt of the documented shape, the same receipt and app id on
# every run, the receipt compared with itself keeping everything, and in a network namespace
# without adapters the stored adapters told removed.
key_file=$scratch/vendor.key
printf 'a vendor key of 32 bytes, for tests' >"$key_file"
explain() { "$prefix/bin/tarnquist-explain" "$@" --key-file "$key_file"; }
receipt_shaped() { explain --receipt | grep -Eqx 'tqr1\.[A-Za-z0-9_-]{58,484}'; }
check "tarnquist-explain --receipt prints one receipt" receipt_shaped
# A random first part (no adapter here) changes the app id; the receipt holds no digest of it.
same_twice() {
  [ "$(explain --receipt 2>/dev/null)" = "$(explain --receipt 2>/dev/null)" ] || return 1
  explain --app-id 2>&1 | grep -q 'first part is random' && return 0
  [ "$(explain --app-id)" = "$(explain --app-id)" ] && explain --app-id | grep -Eqx 'tqa1-[0-9a-f]{64}'
}
check "the receipt and the app id are the same on every run" same_twice
explain --receipt >"$scratch/stored.receipt" 2>/dev/null || true
against_itself() {
  local told
  told=$(explain --against "$scratch/stored.receipt") || return 1
  grep -qx '  processor kept' <<<"$told" && grep -Eq '^  adapters: [0-9]+ kept, 0 added, 0 removed$' <<<"$told" ||
    { echo "$told" >&2; return 1; }
}
check "tarnquist-explain --against its own receipt: everything kept" against_itself
# The licence server of docs/receipt.md (examples/licence_server.c; in Python, below; in Node.js,
# bindings-test): never activated, refused; activated here, accepted here; without adapters refused
# with the reason (when this machine has any to lose).
# licence_walk_through COMMAND...: the server is COMMAND activate|check FILE.
licence_walk_through() {
  local licence=$scratch/licence-$RANDOM.receipt told
  told=$("$@" check "$licence") && return 1
  [ "$told" = "refused: this licence was never activated" ] || { echo "not activated: $told" >&2; return 1; }
  "$@" activate "$licence" && grep -Eqx 'tqr1\.[A-Za-z0-9_-]{58,484}' "$licence" &&
    [ "$("$@" check "$licence")" = accepted ] || return 1
  if [ "$(id -u)" = 0 ] && unshare -n true 2>/dev/null && ! grep -q '^tqr1\.DA' "$licence"; then
    # A refusal exits 1: what it says is the test.
    told=$(unshare -n "$@" check "$licence") && return 1
    grep -q '^refused: This computer differs.*network adapters is left' <<<"$told" ||
      { echo "without adapters: $told" >&2; return 1; }
  fi
}
check "the licence server of docs/receipt.md activates and checks this machine" \
  licence_walk_through "$scratch/examples/licence_server"
if [ "$(id -u)" = 0 ] && unshare -n true 2>/dev/null; then
  adapters_removed() {
    local stored told
    stored=$(sed -n 's/.*adapters: \([0-9]*\) kept.*/\1/p' <<<"$(explain --against "$scratch/stored.receipt")")
    told=$(unshare -n "$prefix/bin/tarnquist-explain" --against "$scratch/stored.receipt" --key-file "$key_file") ||
      return 1
    grep -q "^  adapters: 0 kept, 0 added, $stored removed$" <<<"$told" || { echo "$told" >&2; return 1; }
  }
  check "tarnquist-explain --against without adapters: every stored adapter removed" adapters_removed
else
  skip "the comparison without adapters: no network namespace of its own here (unshare -n needs root)"
fi

# ---- Python ------------------------------------------------------------------------------------
# Its report beside the C interface's: tests/bindings/reference.c built against the installed
# library, and the stand-in library (tests/bindings/fake_library.c) with a reference built with it.
# With them set, no test of the module skips.
python_binding() {
  cc -std=c99 -Wall -Wextra -Werror -I"$prefix/include" tests/bindings/reference.c -o "$scratch/reference" \
    -L"$libdir" -ltarnquist -Wl,-rpath,"$libdir" &&
    cc -std=c99 -Wall -Wextra -Werror -Iinclude tests/bindings/reference.c tests/bindings/fake_library.c \
      -o "$scratch/reference-fake" &&
    cc -std=c99 -Wall -Wextra -Werror -shared -fPIC -Iinclude tests/bindings/fake_library.c -o "$scratch/fake_library.so" ||
    return 1
  TARNQUIST_REFERENCE="$scratch/reference" TARNQUIST_FAKE_REFERENCE="$scratch/reference-fake" \
    TARNQUIST_FAKE_LIBRARY="$scratch/fake_library.so" PYTHONPATH="$prefix/lib/python3/dist-packages" \
    /usr/bin/python3 tests/python/binding_test.py "$prefix/bin/tarnquist" >"$scratch/python.log" 2>&1
  tail -n 3 "$scratch/python.log" | grep -qx 'OK' || { cat "$scratch/python.log" >&2; return 1; }
}
# The module also runs on older systems' Python, 3.8 on (bullseye-test runs it under 3.9).
parses_as_python_3_8() {
  /usr/bin/python3 -c 'import ast, sys; ast.parse(open(sys.argv[1]).read(), feature_version=(3, 8))' "$1"
}
if [ -x /usr/bin/python3 ]; then
  check "the Python binding (Debian's python3), its report beside the C interface's and the stand-in's" python_binding
  check "the Python module's syntax is Python 3.8's" parses_as_python_3_8 python/tarnquist/__init__.py
  check "the Python licence server of docs/receipt.md's syntax is Python 3.8's" parses_as_python_3_8 \
    examples/licence_server.py
  check "the licence server of docs/receipt.md in Python activates and checks this machine" \
    licence_walk_through env PYTHONPATH="$prefix/lib/python3/dist-packages" /usr/bin/python3 examples/licence_server.py
else
  skip "the Python binding and its Python 3.8 syntax: $(missing /usr/bin/python3 python3)"
fi

# ---- ABI ---------------------------------------------------------------------------------------
# Additions (a new function) keep the ABI; any other difference in what the library exports, or
# in a type its functions take (a field moved in tarnquist_report), fails, and abidiff says what.
# abidiff's status is a bit field (4: a change, 8: an incompatible one); with added symbols left
# out, any non-zero status is a change to the interface that callers already use.
abi_kept() {
  local status=0
  abidiff --no-added-syms --d2 "$(dirname "$debug_file")" abi/libtarnquist.so.1.abi "$so" >"$scratch/abidiff" 2>&1 ||
    status=$?
  if [ "$status" -ne 0 ]; then
    cat "$scratch/abidiff" >&2
    echo "abidiff status $status: a break bumps the soname and records a new baseline (docs/library.md)" >&2
    return 1
  fi
}
# The stripped library has no types of its own: abidiff must take them from the debug file, or
# a field moved in tarnquist_report would pass unseen.
types_from_debug_file() {
  abidw --debug-info-dir "$(dirname "$debug_file")" "$so" | grep 'name=.tarnquist_report.' >/dev/null
}
if command -v abidiff >/dev/null; then
  check "the ABI tools read the interface's types through the debug file" types_from_debug_file
  check "the shared library's ABI is compatible with abi/libtarnquist.so.1.abi" abi_kept
else
  skip "the ABI checks: $(missing abidiff abigail-tools)"
fi

finish
