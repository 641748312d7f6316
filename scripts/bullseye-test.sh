#!/usr/bin/env bash
# The shared library on an older system than the one it is built on: a Debian 11 (bullseye)
# root with its Python 3.9 (python3-minimal, and the standard library that holds ctypes), made once with debootstrap from the Debian archive that this
# machine's apt already uses and kept under $TARNQUIST_BULLSEYE_ROOT (default
# /var/cache/tarnquist-bullseye) for the next runs. The release build's library and the Python
# module are copied in; inside the root (chroot, with /proc and /sys mounted) the library loads
# through ctypes and the module computes both identifiers, which must be what the release
# program prints on this machine. Skipped, with the reason, where the root cannot be made or
# entered (not root, no debootstrap, no archive, chroot or mount refused). Only the finished root
# is kept between runs: with the cache folder empty or gone, a run makes it again from the archive.
set -euo pipefail
cd "$(dirname "$0")/.."

check_prefix=bullseye-test
# shellcheck source=scripts/checks.sh
. scripts/checks.sh

# Nothing further can run: the reason, the counts, and no failure.
skip_the_rest() {
  skip "$1"
  finish
  exit
}

cache=${TARNQUIST_BULLSEYE_ROOT:-/var/cache/tarnquist-bullseye}
root="$cache/root"

debootstrap=/usr/sbin/debootstrap
[ "$(id -u)" -eq 0 ] || skip_the_rest "needs root for debootstrap, chroot and mount"
[ -x "$debootstrap" ] || skip_the_rest "$(missing "$debootstrap" debootstrap)"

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

if [ ! -x "$root/usr/bin/python3" ] || [ ! -d "$root/usr/lib/python3.9/ctypes" ]; then
  mirror=$(host_mirror) || skip_the_rest "no Debian archive found in this machine's apt sources"
  # Made beside its final place and moved there whole, so that a run cut short leaves nothing
  # that a later one would take for a finished root.
  mkdir -p "$cache"
  partial="$cache/partial.$$"
  rm -rf "$partial"
  echo "$check_prefix: making a bullseye root from $mirror (once; kept in $root)"
  if ! "$debootstrap" --variant=minbase --include=python3-minimal,libpython3-stdlib bullseye "$partial" "$mirror" \
    >"$cache/debootstrap.log" 2>&1; then
    rm -rf "$partial"
    skip_the_rest "debootstrap could not make the root from $mirror (see $cache/debootstrap.log)"
  fi
  rm -rf "$root"
  mv "$partial" "$root"
fi

cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
program=build/release/tarnquist

# The module finds the library as an installed tree has it: lib/ above lib/python3/dist-packages.
inside=/opt/tarnquist-test
rm -rf "${root:?}$inside"
mkdir -p "$root$inside/lib/python3/dist-packages/tarnquist"
cp build/release/libtarnquist.so.1 "$root$inside/lib/"
cp python/tarnquist/__init__.py "$root$inside/lib/python3/dist-packages/tarnquist/"

mounted=()
unmount_all() {
  local index
  for ((index = ${#mounted[@]} - 1; index >= 0; index--)); do
    umount -l "${mounted[$index]}" 2>/dev/null || true
  done
  mounted=()
}
trap unmount_all EXIT INT TERM
mount_in_root() {
  local target="$root$1"
  shift
  mount "$@" "$target" || return 1
  mounted+=("$target")
}
mount_in_root /proc -t proc proc || skip_the_rest "mounting /proc in the root was refused"
mount_in_root /sys --bind /sys || skip_the_rest "binding /sys into the root was refused"
mount_in_root /dev --bind /dev || skip_the_rest "binding /dev into the root was refused"

in_root() { chroot "$root" env -i PATH=/usr/bin:/bin PYTHONPATH="$inside/lib/python3/dist-packages" "$@"; }
in_root /usr/bin/python3 -c 'pass' 2>/dev/null || skip_the_rest "chroot into $root was refused"

python_version=$(in_root /usr/bin/python3 -c 'import sys; print("%d.%d" % sys.version_info[:2])')
glibc_version=$(in_root /usr/bin/ldd --version 2>/dev/null | awk 'NR == 1 {print $NF}' || true)
echo "$check_prefix: inside the root: Python $python_version, glibc ${glibc_version:-unknown}"
check "the root's Python is 3.9 (bullseye's)" test "$python_version" = 3.9

loads_through_ctypes() {
  in_root /usr/bin/python3 -c "import ctypes, sys
lib = ctypes.CDLL('$inside/lib/libtarnquist.so.1')
lib.tarnquist_version.restype = ctypes.c_char_p
sys.stdout.write(lib.tarnquist_version().decode())" | grep -qx "$(sed -n 's/^project(tarnquist VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
}
check "libtarnquist.so.1 loads into bullseye's python3 through ctypes" loads_through_ctypes

# The module's answer, as the program's line would hold it: the identifier, or the failure text;
# a random first group differs from call to call, so only what follows it is compared then.
module_line() {
  in_root /usr/bin/python3 -c "import sys, tarnquist
try:
    line = tarnquist.computer_id('$1')
except tarnquist.RandomIdentifier as random:
    line = random.identifier
except tarnquist.Error as error:
    line = 'Cannot get ComputerID' if error.status == tarnquist.E_UNAVAILABLE else 'status %d' % error.status
sys.stdout.write(line)"
}
comparable() {
  local line=$1
  if [ "${line:40:4}" = MDBj ]; then echo "random-group${line:19}"; else echo "$line"; fi
}
same_as_program() {
  local mode=$1 option=$2 expected got
  expected=$("$program" $option)
  expected=$(comparable "${expected#ComputerID: }")
  got=$(comparable "$(module_line "$mode")")
  [ "$got" = "$expected" ] || { echo "module: $got; program: $expected" >&2; return 1; }
}
check "host mode through the module on bullseye is the program's identifier" same_as_program host ""
check "adapter mode through the module on bullseye is the program's identifier" same_as_program adapter -m

unmount_all
rm -rf "${root:?}$inside"
finish
