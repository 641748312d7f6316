#!/usr/bin/env bash
# Linux on 64-bit ARM, cross-built and run under qemu-user: the program and the library as they
# ship (the aarch64 preset), installed into a scratch prefix: the program prints an identifier
# that tarnquist-check accepts, the C example built against the aarch64 libtarnquist.so.1
# through pkg-config prints what the program prints, and three emulated cores give three
# identifiers. (The same tree's test suites run under qemu through `ctest --preset aarch64`,
# which scripts/test.sh runs first.) Skipped, with the reason, where the cross tools or
# qemu-user are missing.
set -euo pipefail
cd "$(dirname "$0")/.."

check_prefix=aarch64-test
# shellcheck source=scripts/checks.sh
. scripts/checks.sh

if ! missing=$(scripts/tools.sh --have aarch64); then
  echo "aarch64-test: SKIPPED: missing Debian packages: $missing (scripts/tools.sh aarch64 installs them)"
  exit 0
fi

sysroot=/usr/aarch64-linux-gnu
run_aarch64() { qemu-aarch64 -L "$sysroot" "$@"; }

# ---- The program and the library as they ship ----------------------------------------------------
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/prefix"
install_preset aarch64 "$prefix"

is_aarch64() { readelf -h "$1" | grep -q 'Machine: *AArch64' || { echo "$1: $(readelf -h "$1" | grep Machine)" >&2; return 1; }; }
for file in bin/tarnquist bin/tarnquist-check "${libdir#"$prefix"/}"/libtarnquist.so.1; do
  check "installed $file is an AArch64 file" is_aarch64 "$prefix/$file"
done

# The library keeps the manners it has on x86-64: its interface alone exported, nothing but the
# C library and the system's unwinder needed at run time, and no glibc symbol newer than 2.17,
# the first glibc for aarch64.
only_interface_and_libc() {
  local others needed newest
  others=$(nm -D --defined-only "$1" | awk '$2 != "A" {print $3}' | grep -v '^tarnquist_' || true)
  needed=$(readelf -d "$1" | awk '/NEEDED/ {print $NF}' | grep -vxE '\[(libc\.so\.6|ld-linux-aarch64\.so\.1|libgcc_s\.so\.1)\]' || true)
  newest=$(readelf --dyn-syms -W "$1" | grep -o 'GLIBC_[0-9.]*' | sort -V | tail -1)
  [ -z "$others" ] && [ -z "$needed" ] && [ "$(printf '%s\nGLIBC_2.17\n' "$newest" | sort -V | tail -1)" = GLIBC_2.17 ] ||
    { echo "exported: $others; also needs: $needed; newest glibc symbol: $newest" >&2; return 1; }
}
check "the aarch64 libtarnquist.so.1 exports only tarnquist_*, needs only the C library and the unwinder, and no glibc after 2.17" \
  only_interface_and_libc "$libdir/libtarnquist.so.1"

accepted_line() {
  local line status=0
  line=$(run_aarch64 "$prefix/bin/tarnquist" "$@") || status=$?
  [ "$status" -eq 0 ] && [[ "$line" == "ComputerID: "* ]] || { echo "status $status: $line" >&2; return 1; }
  printf '%s\n' "$line" | run_aarch64 "$prefix/bin/tarnquist-check" -q || { echo "refused: $line" >&2; return 1; }
  # The checker of the machine that receives the identifier reads it the same.
  [ ! -x build/release/tarnquist-check ] || printf '%s\n' "$line" | build/release/tarnquist-check -q ||
    { echo "the x86-64 tarnquist-check refused: $line" >&2; return 1; }
}
check "tarnquist under qemu prints an identifier that tarnquist-check accepts (host mode)" accepted_line
check "tarnquist under qemu prints an identifier that tarnquist-check accepts (adapter mode)" accepted_line -m

# The C example built against the aarch64 library as a vendor builds it: the cross compiler and
# the installed pkg-config file, nothing of the host's.
example_builds() {
  local cflags libs
  cflags=$(PKG_CONFIG_LIBDIR="$libdir/pkgconfig" PKG_CONFIG_PATH="" pkg-config --cflags tarnquist)
  libs=$(PKG_CONFIG_LIBDIR="$libdir/pkgconfig" PKG_CONFIG_PATH="" pkg-config --libs tarnquist)
  # shellcheck disable=SC2086
  aarch64-linux-gnu-gcc -std=c99 -Wall -Werror $cflags examples/computer_id.c -o "$scratch/computer_id" $libs \
    -Wl,-rpath,"$libdir"
}
check "the C example builds against the aarch64 library through pkg-config" example_builds
# A random first part differs from run to run, so only what follows it is compared then.
comparable() {
  local line=$1
  if [[ "$line" == *-MDBj-* ]]; then echo "random-group${line#ComputerID: ????-????-????-????}"; else echo "$line"; fi
}
example_agrees() {
  local example program
  example=$(comparable "$(run_aarch64 "$scratch/computer_id" "$@")")
  program=$(comparable "$(run_aarch64 "$prefix/bin/tarnquist" "$@")")
  [ "$example" = "$program" ] || { echo "example: $example; program: $program" >&2; return 1; }
}
check "the C example on libtarnquist.so.1 under qemu prints what tarnquist prints (host mode)" example_agrees
check "the C example on libtarnquist.so.1 under qemu prints what tarnquist prints (adapter mode)" example_agrees -m

# The report has the schema it has on x86-64: valid, the aarch64 processor read through its Main
# ID Register, the emulator told, and the identifiers the program prints.
explained_alike() {
  local file=$scratch/report.json program
  run_aarch64 "$prefix/bin/tarnquist-explain" --json >"$file" || { echo "tarnquist-explain failed" >&2; return 1; }
  /usr/bin/python3 tests/tools/validate_report.py docs/schema/tarnquist-report-1.schema.json "$file" || return 1
  program=$(comparable "$(run_aarch64 "$prefix/bin/tarnquist")")
  /usr/bin/python3 - "$file" "${program#ComputerID: }" <<'PYTHON'
import json, sys
report = json.load(open(sys.argv[1]))
processor = report["processor"]
host = report["identifiers"]["host"]
identifier = host["identifier"] or "Cannot get ComputerID"
if host["status"] == "random":
    identifier = "random-group" + identifier[19:]
problems = []
if processor["architecture"] != "aarch64" or processor["source"] not in ("midr-sysfs", "midr-mrs"):
    problems.append(f"processor: {processor}")
# qemu-user passes the machine's own /proc/cpuinfo through: an x86-64 one, told as emulation.
if report["environment"]["emulation"]["answer"] != "yes":
    problems.append(f"emulation: {report['environment']['emulation']}")
if identifier != sys.argv[2]:
    problems.append(f"host mode: the report says {identifier}, tarnquist prints {sys.argv[2]}")
for problem in problems:
    print(problem, file=sys.stderr)
sys.exit(1 if problems else 0)
PYTHON
}
if /usr/bin/python3 -c 'import jsonschema' 2>/dev/null; then
  check "tarnquist-explain under qemu: a report of the schema, the processor by its Main ID Register, the program's identifier" \
    explained_alike
else
  echo "aarch64-test: SKIPPED: the report under qemu: python3-jsonschema is not installed"
fi

# The processor value is each core's Main ID Register (qemu answers the emulated read; this
# machine's /sys has no aarch64 register file), so three cores give three identifiers.
three_cores_differ() {
  local lines=() core
  for core in cortex-a57 neoverse-n1 a64fx; do
    lines+=("$(QEMU_CPU=$core run_aarch64 "$prefix/bin/tarnquist" -m)")
    echo "aarch64-test: $core: ${lines[-1]}"
  done
  [ "$(printf '%s\n' "${lines[@]}" | sort -u | wc -l)" -eq 3 ] && [[ "${lines[0]}" != *"Cannot get"* ]]
}
if [ -e /sys/devices/system/cpu/cpu0/regs/identification/midr_el1 ]; then
  echo "aarch64-test: SKIPPED: three emulated cores: this machine's /sys gives its own processor's register"
else
  check "three emulated cores (cortex-a57, neoverse-n1, a64fx) give three identifiers" three_cores_differ
fi

finish
