#!/usr/bin/env bash
# The one list of the Debian packages each part of the build and its tests needs, and the one
# place that installs them.
#
#   scripts/tools.sh PART...          installs what the parts lack (as root, with apt-get), or
#                                     names it; exits 0 either way, and the tests that need a
#                                     missing tool say so when they skip
#   scripts/tools.sh --have PART...   installs nothing; exits 0 when every tool of the parts is
#                                     there, otherwise prints the Debian packages missing
#   scripts/tools.sh --list           every part with its packages
#
# Parts: build (the program and the library), check (the unit tests), test (all of what
# `make test` runs), and each of its pieces: system, fuzz, windows, windows32, aarch64, library,
# packages, bindings, gorust, bullseye; and bench, which `make bench` needs.
#
# Where a test means Debian's own tool it is named by its path (/usr/bin/python3,
# /usr/bin/cargo, /usr/bin/go): an image may put another python3 or cargo first on PATH, which
# would hide the missing Debian package.
set -uo pipefail

# part: a list of TOOL=PACKAGE, where TOOL is a command on PATH, an absolute path, or a file
# pattern (anything with a *).
declare -A parts=(
  [build]="cmake=cmake ninja=ninja-build g++=g++ gcc=gcc"
  # GoogleTest, and the JSON Schema validator that checks the reports against their schema.
  [check]="/usr/include/gtest/gtest.h=libgtest-dev /usr/include/gmock/gmock.h=libgmock-dev /usr/lib/python3/dist-packages/jsonschema/__init__.py=python3-jsonschema"
  # The tests that run the built programs: traced, and in network namespaces; jails on btrfs
  # and ext4 file systems in loop devices.
  [system]="strace=strace ip=iproute2 unshare=util-linux mkfs.btrfs=btrfs-progs mkfs.ext4=e2fsprogs losetup=mount"
  [fuzz]="clang++=clang /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a=libclang-rt-14-dev"
  # The Windows build (LLVM's dlltool makes the MSVC import library), its tests under Wine, and
  # its signing test with a throwaway certificate.
  [windows]="x86_64-w64-mingw32-g++=mingw-w64 wine=wine /usr/lib/wine/wine64=wine64 osslsigncode=osslsigncode openssl=openssl llvm-dlltool=llvm llvm-readobj=llvm"
  # The Windows library for 32-bit processes (the windows32 preset), and its import library.
  [windows32]="i686-w64-mingw32-g++=g++-mingw-w64-i686 llvm-dlltool=llvm"
  # Linux on 64-bit ARM: cross compilers and C library, qemu-user, and GoogleTest's sources.
  [aarch64]="aarch64-linux-gnu-g++=g++-aarch64-linux-gnu aarch64-linux-gnu-gcc=gcc-aarch64-linux-gnu /usr/aarch64-linux-gnu/include/stdio.h=libc6-dev-arm64-cross qemu-aarch64=qemu-user /usr/src/googletest/CMakeLists.txt=googletest"
  # The library as a vendor builds against it: pkg-config, Debian's python3, abidiff.
  [library]="pkg-config=pkg-config /usr/bin/python3=python3 abidiff=abigail-tools cc=gcc"
  # The packages: dpkg-shlibdeps works out dependencies, dpkg-gensymbols checks the library's
  # symbols; man and groff render the pages; lintian checks the packages against Debian's policy.
  [packages]="dpkg-shlibdeps=dpkg-dev man=man-db groff=groff-base lintian=lintian"
  # Node.js with npm and the TypeScript compiler; Mono's compiler and runtime; Mono.Cecil, which
  # moves the netstandard2.0 assembly's references to netstandard, with the netstandard 2.0 facade
  # it checks the types against and the one Mono runs that assembly with; xbuild, which builds a
  # .NET Framework project with the package's targets; the Python wheels built by Debian's build,
  # setuptools and wheel, installed by pip into a venv (ensurepip), and the arm64 one run by an
  # arm64 Python that debootstrap unpacks.
  [bindings]="/usr/bin/node=nodejs npm=npm tsc=node-typescript mcs=mono-mcs mono=mono-runtime /usr/lib/mono/gac/Mono.Cecil/0.1[1-9]*/Mono.Cecil.dll=mono-devel /usr/lib/mono/4.7.2-api/Facades/netstandard.dll=mono-devel /usr/lib/mono/4.5/Facades/netstandard.dll=mono-devel xbuild=mono-xbuild /usr/lib/python3/dist-packages/build/__init__.py=python3-build /usr/lib/python3/dist-packages/setuptools/__init__.py=python3-setuptools /usr/lib/python3/dist-packages/wheel/__init__.py=python3-wheel /usr/lib/python3.*/ensurepip/__init__.py=python3-venv debootstrap=debootstrap"
  [gorust]="/usr/bin/go=golang-go /usr/bin/cargo=cargo"
  # The library inside a Debian 11 root.
  [bullseye]="debootstrap=debootstrap"
  # The micro benchmarks (make bench; not part of make test).
  [bench]="/usr/include/benchmark/benchmark.h=libbenchmark-dev"
)
order=(build check system fuzz windows windows32 aarch64 library packages bindings gorust bullseye)
parts[test]=""
for part in "${order[@]}"; do parts[test]+="${parts[$part]} "; done
order+=(bench)

present() {
  case $1 in
    *'*'*) compgen -G "$1" >/dev/null ;;
    /*) [ -e "$1" ] ;;
    *) command -v "$1" >/dev/null ;;
  esac
}

# The packages the parts given lack, each once.
missing_packages() {
  local part pair missing=()
  for part in "$@"; do
    [ -n "${parts[$part]+set}" ] || { echo "tools: no part '$part' (scripts/tools.sh --list)" >&2; exit 2; }
    for pair in ${parts[$part]}; do
      present "${pair%=*}" || missing+=("${pair#*=}")
    done
  done
  [ ${#missing[@]} -eq 0 ] || printf '%s\n' "${missing[@]}" | awk '!seen[$0]++'
}

case ${1:-} in
  --list)
    for part in "${order[@]}"; do
      printf '%-9s %s\n' "$part" "$(for pair in ${parts[$part]}; do echo "${pair#*=}"; done | awk '!seen[$0]++' | xargs)"
    done
    exit 0 ;;
  --have)
    shift
    missing=$(missing_packages "$@") || exit 2
    [ -z "$missing" ] && exit 0
    echo $missing
    exit 1 ;;
  '' | -*)
    echo "usage: scripts/tools.sh [--have] PART... | --list" >&2
    exit 2 ;;
esac

missing=$(missing_packages "$@") || exit 2
[ -z "$missing" ] && exit 0
# shellcheck disable=SC2086
set -- $missing
if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
  echo "tools: installing $*"
  export DEBIAN_FRONTEND=noninteractive
  if ! { apt-get update -qq && apt-get install -y -qq "$@" >/dev/null; }; then
    echo "tools: could not install some of: $* (the tests that need them say so when they skip)" >&2
  fi
else
  echo "tools: missing Debian packages: $* (as root: apt-get install $*)" >&2
fi
exit 0
