# The pass/fail bookkeeping of the test scripts (sourced): check WHAT COMMAND... runs the command
# and counts it as passed or failed under that name; skip REASON counts what was not run and
# says why; finish prints the counts and fails when anything failed (a skip is not a failure).
passed=0
failed=0
skipped=0
pass() { echo "$check_prefix: ok: $1"; passed=$((passed + 1)); }
fail() { echo "$check_prefix: FAILED: $1" >&2; failed=$((failed + 1)); }
skip() { echo "$check_prefix: SKIPPED: $*"; skipped=$((skipped + 1)); }
check() {
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}
# The skipped count only where this script counted skips: the scripts that print their own
# SKIPPED lines keep the two-count line.
finish() {
  if [ "$skipped" -gt 0 ]; then
    echo "$check_prefix: $passed passed, $failed failed, $skipped skipped"
  else
    echo "$check_prefix: $passed passed, $failed failed"
  fi
  [ "$failed" -eq 0 ]
}

# The reason a check is skipped when a tool is not installed: the Debian package that gives it,
# which scripts/tools.sh installs before the tests run.
missing() {
  echo "$1 is missing (Debian package $2; scripts/tools.sh installs it)"
}

# Configures and builds a preset and installs its tree into a prefix, as a vendor's build finds it;
# sets libdir to the folder in the prefix that holds the library (lib/<multiarch> on Debian).
install_preset() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1"
  cmake --install "build/$1" --prefix "$2" >/dev/null
  libdir="$2/$(sed -n 's/^TARNQUIST_INSTALL_LIBDIR:INTERNAL=//p' "build/$1/CMakeCache.txt")"
}

# pe_kind FILE: what a Windows image's headers say it is built for, read from the bytes by the
# format's own offsets: "i386 PE32" or "x86-64 PE32+" (or the numbers of anything else).
pe_kind() {
  /usr/bin/python3 - "$1" <<'PYTHON'
import struct, sys
data = open(sys.argv[1], "rb").read()
header = struct.unpack_from("<I", data, 0x3c)[0] if data[:2] == b"MZ" else None
if header is None or data[header:header + 4] != b"PE\0\0":
    sys.exit(sys.argv[1] + ": no PE image")
machine = struct.unpack_from("<H", data, header + 4)[0]
magic = struct.unpack_from("<H", data, header + 24)[0]
print({0x14c: "i386", 0x8664: "x86-64"}.get(machine, hex(machine)),
      {0x10b: "PE32", 0x20b: "PE32+"}.get(magic, hex(magic)))
PYTHON
}
