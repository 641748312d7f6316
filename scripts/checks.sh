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

# ---- The C library a dynamic file asks for -----------------------------------------------------
# No symbol version of the C library newer than 2.17: the baseline of portable Linux builds (what
# a manylinux2014 wheel promises) and the first glibc for aarch64, so that the file loads on
# Debian 11, Ubuntu 20.04, RHEL 8 and older. readelf reads the files of every architecture.
glibc_baseline=2.17
newest_glibc() {
  readelf --dyn-syms -W "$1" | grep -o 'GLIBC_[0-9][0-9.]*' | sed 's/GLIBC_//' | sort -V | tail -n 1
}
within_glibc_baseline() {
  local file=$1 newest
  newest=$(newest_glibc "$file")
  [ -z "$newest" ] || [ "$(printf '%s\n' "$newest" "$glibc_baseline" | sort -V | tail -n 1)" = "$glibc_baseline" ] ||
    { echo "$file needs GLIBC_$newest:" >&2; readelf --dyn-syms -W "$file" | grep "GLIBC_$newest" >&2; return 1; }
}

# ---- Debian roots for the tests ----------------------------------------------------------------
# The first archive that apt takes this system's own release from: deb822 .sources files
# (Debian 12) or one-line sources.list entries.
host_mirror() {
  local codename
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  [ -n "$codename" ] || return 1
  local file
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk -v codename="$codename" '
      function flush() {
        if (deb && uris != "" && (" " suites " ") ~ (" " codename " ")) { split(uris, u, " "); print u[1]; exit }
        deb = 0; uris = ""; suites = ""
      }
      /^[[:space:]]*$/ { flush(); next }
      /^Types:/ { deb = ($0 ~ /(^|[[:space:]])deb([[:space:]]|$)/) }
      /^URIs:/ { sub(/^URIs:[[:space:]]*/, ""); uris = $0 }
      /^Suites:/ { sub(/^Suites:[[:space:]]*/, ""); suites = $0 }
      END { flush() }' "$file"
  done | head -n 1 | grep . && return 0
  cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
    awk -v codename="$codename" '
      $1 == "deb" { i = 2; if ($2 ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
                    if ($(i + 1) == codename) { print $i; exit } }' | grep .
}

# make_root ROOT SUITE DEBOOTSTRAP_OPTION...: makes a Debian root with debootstrap from the archive
# above, its log beside ROOT; on failure root_why says why. It is made beside its final place and
# moved there whole, so that a run cut short leaves nothing that a later one would take for a
# finished root. A --foreign root (another architecture, whose programs cannot run here to
# configure it) gets every package unpacked: enough to run its programs under qemu-user. Removals
# stay on the root's own file system, never following a mount left inside it.
make_root() {
  local root=$1 suite=$2 cache mirror partial deb
  shift 2
  cache=$(dirname "$root")
  root_why=""
  mirror=$(host_mirror) || { root_why="no Debian archive found in this machine's apt sources"; return 1; }
  mkdir -p "$cache"
  partial="$cache/partial.$$"
  rm -rf --one-file-system "$partial"
  echo "$check_prefix: making a $suite root from $mirror (once; kept in $root)"
  if ! /usr/sbin/debootstrap "$@" "$suite" "$partial" "$mirror" >"$cache/debootstrap.log" 2>&1; then
    rm -rf --one-file-system "$partial"
    root_why="debootstrap could not make the root from $mirror (see $cache/debootstrap.log)"
    return 1
  fi
  if [[ " $* " == *" --foreign "* ]]; then
    for deb in "$partial"/var/cache/apt/archives/*.deb; do
      dpkg-deb -x "$deb" "$partial" || { root_why="dpkg-deb could not unpack $deb"; rm -rf --one-file-system "$partial"; return 1; }
    done
    rm -f "$partial"/var/cache/apt/archives/*.deb
  fi
  rm -rf --one-file-system "$root"
  mv "$partial" "$root"
}

# wheel_tools: nothing when Debian's python3 can build a wheel offline (scripts/wheel.sh), else why
# it cannot.
wheel_tools() {
  local module
  [ -x /usr/bin/python3 ] || { missing /usr/bin/python3 python3; return; }
  for module in build=python3-build setuptools=python3-setuptools wheel=python3-wheel; do
    /usr/bin/python3 -c "import ${module%=*}" 2>/dev/null || { missing "Python's ${module%=*}" "${module#*=}"; return; }
  done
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
