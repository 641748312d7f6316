#!/usr/bin/env bash
# Builds one wheel of the Python module with a platform's library inside:
#
#   scripts/wheel.sh LIBRARY PLATFORM OUTDIR
#
# LIBRARY is libtarnquist.so.1 or tarnquist.dll as built, PLATFORM the wheel's platform tag
# (manylinux2014_x86_64, manylinux2014_aarch64, win_amd64); the wheel,
# tarnquist-<version>-py3-none-<PLATFORM>.whl, goes into OUTDIR and its path is printed. Built
# offline by Debian's python3-build with Debian's setuptools and wheel (no isolation: nothing is
# fetched), from python/ staged afresh for each wheel, so that no other platform's library, nor
# a build folder of an earlier run, can reach it. The version is the header's, the licence and
# the author the project's identity; the zip's entries are dated SOURCE_DATE_EPOCH (the last
# commit's date where unset), so that the same sources give the same bytes.
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: scripts/wheel.sh LIBRARY PLATFORM OUTDIR" >&2; exit 2; }
library=$(realpath "$1")
platform=$2
mkdir -p "$3"
out=$(realpath "$3")
cd "$(dirname "$0")/.."
# shellcheck source=scripts/identity.sh
. scripts/identity.sh

version=$(sed -n 's/^#define TARNQUIST_VERSION "\(.*\)"$/\1/p' include/tarnquist/tarnquist.h)
[ -n "$version" ] || { echo "wheel: no TARNQUIST_VERSION in include/tarnquist/tarnquist.h" >&2; exit 1; }
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 315532800)}

case $platform in
  manylinux*) name=libtarnquist.so.1 ;;
  win*) name=tarnquist.dll ;;
  *) echo "wheel: no library name for platform $platform" >&2; exit 2 ;;
esac

stage=$(mktemp -d /tmp/tarnquist-wheel.XXXXXX)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/tarnquist"
cp python/tarnquist/__init__.py python/setup.py python/README.md "$stage/"
mv "$stage/__init__.py" "$stage/tarnquist/"
cp LICENSE "$stage/LICENSE"
sed -e "s|@VERSION@|$version|" -e "s|@AUTHOR@|$(identity AUTHOR)|" -e "s|@LICENSE@|$(identity LICENSE)|" \
  python/pyproject.toml >"$stage/pyproject.toml"
printf '[bdist_wheel]\npython_tag = py3\nplat_name = %s\n' "$platform" >"$stage/setup.cfg"
# As built, never rewritten: a DLL signed by `make sign` keeps its signature.
cp -L "$library" "$stage/tarnquist/$name"
# The zip keeps each file's mode: the same modes whatever the umask or the build left.
find "$stage" -type f -exec chmod 644 {} +

wheel=tarnquist-$version-py3-none-$platform.whl
rm -f "$out/$wheel"
(cd "$stage" && /usr/bin/python3 -m build --wheel --no-isolation --outdir "$stage/dist" . >"$stage/build.log" 2>&1) ||
  { cat "$stage/build.log" >&2; echo "wheel: the $platform wheel did not build" >&2; exit 1; }
[ -f "$stage/dist/$wheel" ] || { ls "$stage/dist" >&2; echo "wheel: no $wheel built" >&2; exit 1; }
mv "$stage/dist/$wheel" "$out/$wheel"
echo "$out/$wheel"
