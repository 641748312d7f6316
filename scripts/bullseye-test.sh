#!/usr/bin/env bash
# The shared library on an older system than the one it is built on: a Debian 11 (bullseye)
# root with its Python 3.9 (python3-minimal, the standard library that holds ctypes, and
# python3-venv for ensurepip's pip), made once with debootstrap from the Debian archive that this
# machine's apt already uses and kept under $TARNQUIST_BULLSEYE_ROOT (default
# /var/cache/tarnquist-bullseye) for the next runs. The release build's library and the Python
# module are copied in; inside the root (chroot, with /proc and /sys mounted) the library loads
# through ctypes and the module computes both identifiers, which must be what the release
# program prints on this machine. The manylinux2014_x86_64 wheel (scripts/wheel.sh) is installed
# there as a user installs it, by pip into a fresh venv, and gives the same with its own library.
# Skipped, with the reason, where the root cannot be made or entered (not root, no debootstrap,
# no archive, chroot or mount refused). Only the finished root is kept between runs: with the
# cache folder empty or gone, a run makes it again from the archive.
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

# python3-venv brings ensurepip and the pip that it installs into a venv, for the wheel's test; a
# root made before it was on the list lacks it, and is made again.
if [ ! -x "$root/usr/bin/python3" ] || [ ! -d "$root/usr/lib/python3.9/ctypes" ] ||
  [ ! -f "$root/usr/lib/python3.9/ensurepip/__init__.py" ]; then
  make_root "$root" bullseye --variant=minbase --include=python3-minimal,libpython3-stdlib,python3-venv ||
    skip_the_rest "$root_why"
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

# module_line PYTHON MODE: the module's answer, as the program's line would hold it: the
# identifier, or the failure text; a random first group differs from call to call, so only what
# follows it is compared then. PYTHON: root_python (the module copied in) or venv_python (the
# wheel's).
root_python() { in_root /usr/bin/python3 "$@"; }
module_line() {
  "$1" -c "import sys, tarnquist
try:
    line = tarnquist.computer_id('$2')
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
  local python=$1 mode=$2 option=$3 expected got
  expected=$("$program" $option)
  expected=$(comparable "${expected#ComputerID: }")
  got=$(comparable "$(module_line "$python" "$mode")")
  [ "$got" = "$expected" ] || { echo "module: $got; program: $expected" >&2; return 1; }
}
check "host mode through the module on bullseye is the program's identifier" same_as_program root_python host ""
check "adapter mode through the module on bullseye is the program's identifier" same_as_program root_python adapter -m

# ---- The wheel, as a user installs it -----------------------------------------------------------
venv=$inside/venv
venv_python() { chroot "$root" env -i PATH=/usr/bin:/bin "$venv/bin/python" "$@"; }
wheel_skip=$(wheel_tools)
if [ -z "$wheel_skip" ] && ! wheel=$(scripts/wheel.sh build/release/libtarnquist.so.1 manylinux2014_x86_64 "$root$inside"); then
  fail "scripts/wheel.sh builds the manylinux2014_x86_64 wheel"
  wheel_skip="the wheel did not build (FAILED above)"
fi
if [ -n "$wheel_skip" ]; then
  skip "the wheel on bullseye: $wheel_skip"
else
  check "bullseye's python3 makes a venv with ensurepip's pip" \
    chroot "$root" env -i PATH=/usr/bin:/bin /usr/bin/python3 -m venv "$venv"
  check "bullseye's pip installs the manylinux2014_x86_64 wheel into the venv offline (--no-index)" \
    venv_python -m pip install --quiet --disable-pip-version-check --no-cache-dir --no-index "$inside/$(basename "$wheel")"
  cp tests/python/wheel_library.py "$root$inside/"
  check "in the venv on bullseye, the module and the library it loads are the wheel's own, and no other library" \
    venv_python "$inside/wheel_library.py" "$venv/lib/python3.9/site-packages"
  check "host mode through the wheel on bullseye is the program's identifier" same_as_program venv_python host ""
  check "adapter mode through the wheel on bullseye is the program's identifier" same_as_program venv_python adapter -m
fi

unmount_all
rm -rf "${root:?}$inside"
finish
