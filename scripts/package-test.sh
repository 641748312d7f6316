#!/usr/bin/env bash
# Builds the packages and checks what they hold:
#  - the Debian package, from the release preset: its control fields and files; it installs
#    into a scratch root, where both programs run and the manual pages render;
#  - the Windows .zip, from the windows preset (mingw-w64 cross build): it holds tarnquist.exe,
#    tarnquist-check.exe and tarnquist-explain.exe. Skipped, with the reason, where the cross
#    build is not available;
#  - the arm64 packages and the .tar.gz of the install tree, from the aarch64 preset (cross
#    build): their architecture, files and machine code. Skipped likewise.
# Also checks that the manual pages in docs/ render without a warning.
set -euo pipefail
cd "$(dirname "$0")/.."

check_prefix=package-test
# shellcheck source=scripts/checks.sh
. scripts/checks.sh

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# A line that the golden tests pin, so the installed checker is tried on a known identifier.
known_identifier="Y5TT-Lvnk-pMQU-Zfnt-YDpN-I4f0-6sGi-W9OY-MDA0-ZDNm"

# ---- Manual pages ----------------------------------------------------------------------------
renders_clean() {
  local warnings
  warnings=$(groff -ww -z -man "$1" 2>&1) && [ -z "$warnings" ] || { echo "$warnings" >&2; return 1; }
  local text
  text=$(MANWIDTH=80 man -l "$1" 2>&1) || { echo "$text" >&2; return 1; }
  grep -q "^NAME" <<<"$text" && { grep -q "^EXIT STATUS" <<<"$text" || grep -q "^RETURN VALUE" <<<"$text"; }
}
for page in docs/tarnquist.1 docs/tarnquist-check.1 docs/tarnquist-explain.1 docs/tarnquist.3; do
  check "$page renders with man -l, no groff warnings" renders_clean "$page"
done

# ---- Debian package --------------------------------------------------------------------------
cmake --preset release >/dev/null
cmake --build --preset release
rm -rf build/release/packages
(cd build/release && cpack -G DEB >/dev/null)
deb=$(ls build/release/packages/tarnquist_*_*.deb)
echo "package-test: built $deb"

field_is() { [ "$(dpkg-deb --field "$deb" "$1")" = "$2" ]; }
check "package name" field_is Package tarnquist
check "package version is the project's, Debian revision 1" \
  field_is Version "$(sed -n 's/^project(tarnquist VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)-1"
check "package architecture" field_is Architecture "$(dpkg --print-architecture)"
# Both programs are static: they run on any system, and the package needs no shared library.
check "the programs' package depends on no shared library" test -z "$(dpkg-deb --field "$deb" Depends)"

dpkg-deb --contents "$deb" | awk '{print $NF}' >"$scratch/contents"
for file in ./usr/bin/tarnquist ./usr/bin/tarnquist-check ./usr/bin/tarnquist-explain \
            ./usr/share/man/man1/tarnquist.1.gz ./usr/share/man/man1/tarnquist-check.1.gz \
            ./usr/share/man/man1/tarnquist-explain.1.gz; do
  check "package holds $file" grep -qx "$file" "$scratch/contents"
done

# Installed as dpkg installs it, into an empty root with its own database; the C library it
# depends on is the host's, so dependencies are not looked for there.
root="$scratch/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg_installs() {
  local out
  out=$(dpkg --root="$root" --force-depends --force-not-root --force-bad-path -i "$deb" 2>&1) ||
    { echo "$out" >&2; return 1; }
}
check "dpkg installs the package into a scratch root" dpkg_installs
check "dpkg lists it as installed" bash -c "dpkg --root='$root' -s tarnquist | grep -q '^Status: install ok installed'"
# Images that leave manual pages out of installs (dpkg path-exclude) get them from the archive.
dpkg -x "$deb" "$scratch/unpacked"

program_runs() {
  local out status=0
  out=$("$root/usr/bin/tarnquist") || status=$?
  [ "$status" -eq 0 ] && [[ "$out" == "ComputerID: "* ]] && [ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] ||
    { echo "status $status, output: $out" >&2; return 1; }
}
check "installed tarnquist prints a ComputerID line" program_runs

checker_agrees() {
  # The checker accepts this machine's identifier, or rejects the failure line.
  local line expected=0
  line=$("$root/usr/bin/tarnquist")
  [[ "$line" == "ComputerID: Cannot get ComputerID" ]] && expected=1
  local status=0
  printf '%s\n' "$line" | "$root/usr/bin/tarnquist-check" -q || status=$?
  [ "$status" -eq "$expected" ] || { echo "tarnquist-check gave $status on: $line" >&2; return 1; }
}
check "installed tarnquist-check agrees with installed tarnquist" checker_agrees
check "installed tarnquist-check accepts a known identifier" \
  "$root/usr/bin/tarnquist-check" -q "ComputerID: $known_identifier"
check_rejects() { ! "$root/usr/bin/tarnquist-check" -q "${known_identifier%?}n"; }
check "installed tarnquist-check rejects an altered identifier" check_rejects

installed_page_renders() {
  local text
  text=$(MANWIDTH=80 man -l "$scratch/unpacked/usr/share/man/man1/$1" 2>&1) && grep -q "^NAME" <<<"$text"
}
check "installed tarnquist(1) renders" installed_page_renders tarnquist.1.gz
check "installed tarnquist-check(1) renders" installed_page_renders tarnquist-check.1.gz
check "installed tarnquist-explain(1) renders" installed_page_renders tarnquist-explain.1.gz

# ---- The library's packages ------------------------------------------------------------------
# libtarnquist1 holds the shared library alone; libtarnquist-dev what building against it needs;
# python3-tarnquist the binding. Installed beside the programs, the example builds against the
# scratch root and prints what the installed program prints.
version=$(dpkg-deb --field "$deb" Version)
lib_deb=build/release/packages/libtarnquist1_${version}_$(dpkg --print-architecture).deb
dev_deb=build/release/packages/libtarnquist-dev_${version}_$(dpkg --print-architecture).deb
py_deb=$(ls build/release/packages/python3-tarnquist_"${version}"_*.deb 2>/dev/null || true)
holds() { dpkg-deb --contents "$1" | awk '{print $6}' | grep -q "$2"; }
check "libtarnquist1 holds the shared library" holds "$lib_deb" '/libtarnquist\.so\.1\.0\.0$'
check "libtarnquist1 holds no development file" bash -c "! dpkg-deb --contents '$lib_deb' | grep -q 'include/\|\.a\$\|pkgconfig'"
for file in include/tarnquist/tarnquist.h '/libtarnquist\.a$' '/libtarnquist\.so$' pkgconfig/tarnquist.pc \
            cmake/tarnquist/tarnquistConfig.cmake man3/tarnquist.3.gz; do
  check "libtarnquist-dev holds $file" holds "$dev_deb" "$file"
done
check "libtarnquist-dev depends on exactly this libtarnquist1" \
  bash -c "dpkg-deb --field '$dev_deb' Depends | grep -qF 'libtarnquist1 (= $version)'"
check "python3-tarnquist holds the binding" holds "$py_deb" 'dist-packages/tarnquist/__init__.py$'
# The C library version that dpkg-shlibdeps found the shared library to need.
needs_old_libc() {
  local depends minimum
  depends=$(dpkg-deb --field "$lib_deb" Depends)
  minimum=$(sed -n 's/.*libc6 (>= \([0-9.]*\)).*/\1/p' <<<"$depends")
  [ -n "$minimum" ] && [ "$(printf '%s\n' "$minimum" 2.17 | sort -V | tail -n 1)" = 2.17 ] ||
    { echo "Depends: $depends" >&2; return 1; }
}
check "libtarnquist1 depends on a C library no newer than 2.17" needs_old_libc
dbg_deb=build/release/packages/libtarnquist1-dbg_${version}_$(dpkg --print-architecture).deb
check "libtarnquist1-dbg holds the library's debug information" holds "$dbg_deb" '/\.debug/libtarnquist\.so\.1\.0\.0\.debug$'
shipped_stripped() {
  local unpacked="$scratch/lib-unpacked" so
  dpkg-deb -x "$lib_deb" "$unpacked"
  so=$(find "$unpacked" -name libtarnquist.so.1.0.0)
  ! readelf -S "$so" | grep ' \.debug_info\| \.symtab' >/dev/null &&
    readelf -p .gnu_debuglink "$so" | grep 'libtarnquist\.so\.1\.0\.0\.debug' >/dev/null
}
check "libtarnquist1's library is stripped and names its debug file" shipped_stripped
# Unpacked only, which puts the files in place.
library_debs_unpack() {
  local out
  out=$(dpkg --root="$root" --force-depends --force-not-root --force-bad-path --unpack "$lib_deb" "$dev_deb" \
    "$py_deb" 2>&1) || { echo "$out" >&2; return 1; }
}
check "dpkg unpacks the library's packages into the scratch root" library_debs_unpack
example_from_packages() {
  local pc_dir libdir cflags libs line expected
  pc_dir=$(dirname "$(find "$root/usr" -name tarnquist.pc | head -n 1)")
  libdir=$(PKG_CONFIG_PATH="$pc_dir" pkg-config --variable=libdir tarnquist)
  cflags=$(PKG_CONFIG_PATH="$pc_dir" pkg-config --cflags tarnquist)
  libs=$(PKG_CONFIG_PATH="$pc_dir" pkg-config --libs tarnquist)
  # shellcheck disable=SC2086
  cc -std=c99 $cflags examples/computer_id.c -o "$scratch/example" $libs -Wl,-rpath,"$libdir" &&
    line=$("$scratch/example" -m) &&
    expected=$("$root/usr/bin/tarnquist" -m) &&
    [ "$line" = "$expected" ] || { echo "example: $line; program: $expected" >&2; return 1; }
}
check "an example built against the installed packages prints what tarnquist -m prints" example_from_packages

# ---- What Debian asks of every package --------------------------------------------------------
# lintian finds no error and no warning but those a package overrides, each override with its
# reason on the comment line above it; each package has the machine-readable copyright and a
# changelog of this version by the package's maintainer, dated at the release and compressed
# without a name or a time. Run on the amd64 packages here and on the arm64 ones below.
release_epoch=$(sed -n 's/^set(TARNQUIST_RELEASE_EPOCH \([0-9]*\))$/\1/p' cmake/packaging.cmake)
lintian_clean() {
  local out
  out=$(lintian --fail-on error,warning --tag-display-limit 0 "$1" 2>&1) ||
    { grep -E '^[EW]: ' <<<"$out" >&2 || echo "$out" >&2; return 1; }
}
overrides_have_reasons() {
  local file
  for file in "$1"/usr/share/lintian/overrides/*; do
    [ -e "$file" ] || continue
    awk '/^#/ {reason = 1; next} /^[[:space:]]*$/ {next}
         !reason {print FILENAME ": no reason above: " $0; bad = 1} {reason = 0} END {exit bad}' "$file" >&2 ||
      return 1
  done
}
copyright_is_mit() {
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$1" &&
    grep -qx 'Files: \*' "$1" && grep -qx 'Copyright: 2026 tarnquist developers' "$1" &&
    grep -c '^License: MIT$' "$1" | grep -qx 2 && grep -q 'Permission is hereby granted, free of charge' "$1"
}
changelog_of_release() {
  local deb=$1 changelog=$2 text header field expected got
  # gzip -9n: no name or time in the header (flags and time zero), most compression (2).
  header=$(od -An -tx1 -j3 -N6 "$changelog" | tr -d ' \n')
  [ "$header" = 000000000002 ] || { echo "$changelog: gzip header bytes 3-8 are $header" >&2; return 1; }
  text="$changelog.txt"
  zcat "$changelog" >"$text" || return 1
  for field in Version Maintainer Timestamp; do
    expected=$release_epoch
    [ "$field" = Timestamp ] || expected=$(dpkg-deb --field "$deb" "$field")
    got=$(dpkg-parsechangelog -l "$text" -S "$field")
    [ -n "$expected" ] && [ "$got" = "$expected" ] || { echo "changelog $field: $got, expected $expected" >&2; return 1; }
  done
}
debian_policy_checks() {
  local deb package tree
  for deb in "$@"; do
    package=$(dpkg-deb --field "$deb" Package)
    tree="$scratch/policy/$(basename "$deb" .deb)"
    mkdir -p "$tree"
    dpkg-deb -x "$deb" "$tree"
    check "lintian passes $(basename "$deb")" lintian_clean "$deb"
    check "each lintian override in $(basename "$deb") has its reason" overrides_have_reasons "$tree"
    check "$(basename "$deb") holds the MIT copyright, machine-readable" \
      copyright_is_mit "$tree/usr/share/doc/$package/copyright"
    check "$(basename "$deb") holds the changelog of its version and maintainer, dated at the release" \
      changelog_of_release "$deb" "$tree/usr/share/doc/$package/changelog.Debian.gz"
  done
}
debian_policy_checks build/release/packages/*.deb

# The library's control files: the symbols and shlibs of cmake/debian/, and the ldconfig trigger
# in place of maintainer scripts.
library_control() {
  local dir="$scratch/control/$(basename "$1" .deb)"
  mkdir -p "$scratch/control"
  dpkg-deb -e "$1" "$dir" || return 1
  [ "$(cat "$dir/triggers")" = "activate-noawait ldconfig" ] || { echo "triggers: $(cat "$dir/triggers")" >&2; return 1; }
  [ ! -e "$dir/postinst" ] && [ ! -e "$dir/postrm" ] || { echo "maintainer scripts: $(ls "$dir")" >&2; return 1; }
  cmp "$dir/symbols" cmake/debian/libtarnquist1.symbols && cmp "$dir/shlibs" cmake/debian/libtarnquist1.shlibs
}
# dpkg-gensymbols -c4 against the committed symbols file: a symbol the library adds or loses fails.
symbols_agree() {
  local deb=$1 symbols=$2 dir arch version
  dir="$scratch/gensymbols/$(basename "$deb" .deb)-$(basename "$symbols")"
  arch=$(dpkg-deb --field "$deb" Architecture)
  version=$(dpkg-deb --field "$deb" Version)
  symbols=$(realpath "$symbols")
  mkdir -p "$dir/debian" "$dir/lib"
  printf 'Source: tarnquist\n\nPackage: libtarnquist1\nArchitecture: any\n' >"$dir/debian/control"
  dpkg-deb -x "$deb" "$dir/lib"
  (cd "$dir" && DEB_HOST_ARCH=$arch dpkg-gensymbols -q -c4 -plibtarnquist1 -v"$version" -I"$symbols" \
    -e"$(find lib -name 'libtarnquist.so.1.0.0')" -O"$dir/symbols" >&2)
}
lacks_a_symbol="$scratch/lacks-a-symbol.symbols"
grep -v 'tarnquist_version@' cmake/debian/libtarnquist1.symbols >"$lacks_a_symbol"
symbols_disagree() { ! symbols_agree "$1" "$lacks_a_symbol" 2>/dev/null; }
library_symbols_checks() {
  check "$(basename "$1") has the symbols, shlibs and ldconfig trigger, and no maintainer script" library_control "$1"
  check "dpkg-gensymbols -c4: $(basename "$1")'s library exports what its symbols file lists" \
    symbols_agree "$1" cmake/debian/libtarnquist1.symbols
  check "dpkg-gensymbols -c4 fails on $(basename "$1") against a symbols file lacking tarnquist_version" \
    symbols_disagree "$1"
}
library_symbols_checks "$lib_deb"

# Multi-Arch: each architecture's library in its own folder (/usr/lib/x86_64-linux-gnu,
# /usr/lib/aarch64-linux-gnu), so that the library's packages say Multi-Arch: same; the programs
# serve any architecture's.
multi_arch_is() {
  local field
  field=$(dpkg-deb --field "$1" Multi-Arch)
  [ "$field" = "$2" ] || { echo "$1: Multi-Arch: $field" >&2; return 1; }
}
multiarch_checks() {
  local dir=$1 arch=$2 triplet entry
  triplet=$(dpkg-architecture -a"$arch" -qDEB_HOST_MULTIARCH 2>/dev/null)
  check "libtarnquist1 for $arch holds its library in /usr/lib/$triplet" \
    holds "$dir/libtarnquist1_${version}_$arch.deb" "^\./usr/lib/$triplet/libtarnquist\.so\.1\.0\.0\$"
  check "libtarnquist-dev for $arch holds its pkg-config file in /usr/lib/$triplet" \
    holds "$dir/libtarnquist-dev_${version}_$arch.deb" "^\./usr/lib/$triplet/pkgconfig/tarnquist\.pc\$"
  for entry in libtarnquist1:same libtarnquist-dev:same libtarnquist1-dbg:same tarnquist:foreign; do
    check "${entry%:*} for $arch says Multi-Arch: ${entry#*:}" \
      multi_arch_is "$dir/${entry%:*}_${version}_$arch.deb" "${entry#*:}"
  done
}
multiarch_checks build/release/packages "$(dpkg --print-architecture)"

# Python writes __pycache__ beside the module when it may; removing the binding leaves nothing.
python_removes_clean() {
  local proot="$scratch/python-root" module out
  module="$proot/usr/lib/python3/dist-packages/tarnquist"
  mkdir -p "$proot/var/lib/dpkg/info" "$proot/var/lib/dpkg/updates"
  touch "$proot/var/lib/dpkg/status"
  local in_root=(dpkg --root="$proot" --force-depends --force-not-root --force-bad-path --force-script-chrootless)
  out=$("${in_root[@]}" -i "$lib_deb" "$py_deb" 2>&1) || { echo "$out" >&2; return 1; }
  env -u PYTHONDONTWRITEBYTECODE PYTHONPATH="$proot/usr/lib/python3/dist-packages" /usr/bin/python3 -c 'import tarnquist' ||
    return 1
  [ -d "$module/__pycache__" ] || { echo "the import wrote no __pycache__ to remove" >&2; return 1; }
  out=$("${in_root[@]}" -r python3-tarnquist 2>&1) || { echo "$out" >&2; return 1; }
  [ ! -e "$module" ] || { find "$module" >&2; return 1; }
}
check "python3-tarnquist, imported once and removed, leaves nothing in dist-packages" python_removes_clean

# ---- Windows images, read with mingw-w64's objdump (which reads 32-bit and 64-bit ones) ---------
# The functions a DLL exports, sorted.
dll_exports() {
  x86_64-w64-mingw32-objdump -p "$1" | sed -n '/Ordinal\/Name Pointer/,/^$/s/^\t\[ *[0-9]*\] //p' | sort
}
# The functions a DLL imports, one a line.
dll_imported_functions() {
  x86_64-w64-mingw32-objdump -p "$1" |
    awk '/DLL Name:/ {dll = $3} dll != "" && $1 ~ /^[0-9a-f]+$/ && NF >= 3 {print $NF}'
}
# The DLL runs inside a vendor's program: nothing of the command-line program's console,
# environment or standard input. (The mingw-w64 runtime linked into it keeps its own error
# report on the standard error stream, for a relocation that cannot be applied at load.)
dll_takes_nothing_of_the_program() {
  local found
  found=$(dll_imported_functions "$1" | grep -xE 'getenv|_wgetenv|GetEnvironmentVariable[AW]|GetConsole[A-Za-z]*|SetConsole[A-Za-z]*|GetStdHandle|ReadConsole[A-Za-z]*|AllocConsole|FreeConsole|getc|getchar|fgetc|fgets|_getch|gets|SetDefaultDllDirectories' || true)
  [ -z "$found" ] || { echo "$1 imports: $found" >&2; return 1; }
}

# lacking PART...: why the parts' checks cannot run (their missing Debian packages), or nothing.
lacking() {
  local missing
  missing=$(scripts/tools.sh --have "$@") ||
    echo "missing Debian packages: $missing (scripts/tools.sh $* installs them)"
}

# ---- Windows .zip ----------------------------------------------------------------------------
windows_skip=$(lacking windows)
if [ -n "$windows_skip" ]; then
  echo "package-test: SKIPPED: Windows .zip: $windows_skip"
else
  cmake --preset windows >/dev/null
  cmake --build --preset windows
  rm -rf build/windows/packages
  (cd build/windows && cpack -G ZIP >/dev/null)
  zip=$(realpath build/windows/packages/tarnquist-*-windows-x64.zip)
  sdk_zip=$(realpath build/windows/packages/tarnquist-*-windows-sdk.zip)
  echo "package-test: built $zip and $sdk_zip"
  # The user's .zip holds what a person runs and reads, and nothing of the SDK; the SDK's holds
  # what a vendor builds and ships with, and no program.
  zip_holds_exactly() {
    local listed expected
    listed=$(cmake -E tar tf "$1" | grep -v '/$' | sed 's|^[^/]*/||' | sort)
    expected=$(printf '%s\n' "${@:2}" | sort)
    [ "$listed" = "$expected" ] || { diff <(echo "$expected") <(echo "$listed") >&2; return 1; }
  }
  check "the user's .zip holds tarnquist.exe, tarnquist-check.exe, tarnquist-explain.exe, README.txt and LICENSE, nothing else" \
    zip_holds_exactly "$zip" tarnquist.exe tarnquist-check.exe tarnquist-explain.exe README.txt LICENSE
  check "the SDK .zip holds the DLL, the import and static libraries, the header, pkg-config, CMake and Python files" \
    zip_holds_exactly "$sdk_zip" tarnquist.dll LICENSE README.md include/tarnquist/tarnquist.h lib/libtarnquist.a \
    lib/libtarnquist.dll.a lib/tarnquist.lib lib/tarnquist.def lib/pkgconfig/tarnquist.pc lib/cmake/tarnquist/tarnquistConfig.cmake \
    lib/cmake/tarnquist/tarnquistConfigVersion.cmake lib/cmake/tarnquist/tarnquistTargets-release.cmake \
    lib/cmake/tarnquist/tarnquistTargets.cmake python/tarnquist/__init__.py
  # The MSVC import library names, for the DLL, each function the DLL exports and no other.
  msvc_import_library_matches_the_dll() {
    local exported imported
    exported=$(dll_exports build/windows/tarnquist.dll)
    imported=$(llvm-readobj build/windows/tarnquist.lib |
      awk '/Format: COFF-import-file/ {entry = 1} entry && /^Symbol: [^_]/ {print $2; entry = 0}' | sort)
    [ -n "$exported" ] && [ "$exported" = "$imported" ] &&
      [ "$(llvm-readobj build/windows/tarnquist.lib | grep -c '^File: tarnquist.dll$')" -eq "$(wc -l <<<"$exported")" ] ||
      { diff <(echo "$exported") <(echo "$imported") >&2; return 1; }
  }
  check "tarnquist.lib (MSVC) imports exactly tarnquist.dll's exports, from tarnquist.dll" msvc_import_library_matches_the_dll
  one_folder() {
    local stray
    stray=$(cmake -E tar tf "$1" | grep -v '^tarnquist-[0-9.]*-windows/' || true)
    [ -z "$stray" ] || { echo "outside the folder: $stray" >&2; return 1; }
  }
  for file in "$zip" "$sdk_zip"; do
    check "$(basename "$file") unpacks into one folder named for the release" one_folder "$file"
  done
  mkdir -p "$scratch/zip"
  (cd "$scratch/zip" && cmake -E tar xf "$zip")
  is_windows_program() { [ "$(head -c 2 "$1")" = "MZ" ]; }
  for program in tarnquist.exe tarnquist-check.exe tarnquist-explain.exe; do
    check ".zip's $program is a Windows program" is_windows_program "$scratch"/zip/tarnquist-*/$program
  done
  # Notepad before Windows 10 shows a file with bare line feeds as one long line.
  crlf_only() {
    local bytes lf crlf
    bytes=$(wc -c <"$1")
    lf=$(tr -cd '\n' <"$1" | wc -c)
    crlf=$(grep -c $'\r$' "$1")
    [ "$bytes" -gt 0 ] && [ "$lf" -gt 10 ] && [ "$lf" -eq "$crlf" ] || { echo "$lf line feeds, $crlf after a carriage return" >&2; return 1; }
  }
  for file in README.txt LICENSE; do
    check ".zip's $file has CRLF line ends only" crlf_only "$scratch"/zip/tarnquist-*/$file
  done
  readme_has_steps() {
    grep -q "tarnquist.exe | clip" "$1" && grep -q "Double-click tarnquist.exe" "$1" &&
      grep -q "tarnquist-explain.exe > report.txt" "$1" && grep -q "Computer ID" "$1" && ! grep -q "@" "$1"
  }
  check ".zip's README.txt holds the steps, the report's among them, its version filled in" readme_has_steps \
    "$scratch"/zip/tarnquist-*/README.txt

  check "tarnquist.dll imports no console, environment or standard input function" \
    dll_takes_nothing_of_the_program build/windows/tarnquist.dll
  check "tarnquist.dll imports the socket start (the check reads its imports)" \
    grep -qx WSAStartup <<<"$(dll_imported_functions build/windows/tarnquist.dll)"
  # The static archive as a vendor's program links it, with what tarnquist.pc names for it: the
  # socket library and the C++ runtime.
  windows_static_libs=(build/windows/libtarnquist.a -static -lws2_32 -lstdc++)
  check "the C example links statically against the Windows libtarnquist.a" \
    x86_64-w64-mingw32-gcc -std=c99 -Wall -Werror -Iinclude examples/computer_id.c "${windows_static_libs[@]}" \
    -o "$scratch/computer_id_static.exe"
  windows_archive_exports_only_the_interface() {
    local others
    others=$(x86_64-w64-mingw32-nm --defined-only -g build/windows/libtarnquist.a | awk 'NF == 3 {print $3}' |
      grep -v '^tarnquist_' || true)
    [ -z "$others" ] || { echo "also defined: $others" >&2; return 1; }
  }
  check "the Windows static archive defines only tarnquist_* symbols" windows_archive_exports_only_the_interface
  # A vendor's program with globals named as the library's own insides, static against the
  # archive: it links, and under Wine keeps its own values and prints the program's identifier.
  check "a Windows program defining option_index, IdMode, diagnostic_level (-fcommon)... links statically" \
    x86_64-w64-mingw32-gcc -std=c99 -fcommon -Wall -Werror -Iinclude tests/fixtures/link/name_clash.c \
    "${windows_static_libs[@]}" -o "$scratch/name_clash.exe"
  # A C++ program whose log sink throws: the exception crosses the archive's code to the caller.
  check "a Windows C++ program with a throwing log sink links statically" \
    x86_64-w64-mingw32-g++ -std=c++17 -Wall -Werror -Iinclude tests/fixtures/link/throwing_sink.cpp \
    "${windows_static_libs[@]}" -o "$scratch/throwing_sink.exe"
  if ! command -v wine >/dev/null; then
    echo "package-test: SKIPPED: the statically linked Windows program under Wine: wine is not installed (apt-get install wine wine64)"
  else
    wine_env=(env -u TARNQUIST_VERBOSE WINEPREFIX="$scratch/wine" WINEDEBUG=-all)
    static_program_agrees() {
      local mine program
      mine=$("${wine_env[@]}" timeout 300 wine "$1" -m </dev/null) || return 1
      program=$("${wine_env[@]}" timeout 300 wine build/windows/tarnquist.exe -m </dev/null) || return 1
      grep -q '^ComputerID: [A-Za-z0-9+/]\{4\}-' <<<"$mine" && [ "$mine" = "$program" ] ||
        { echo "static program: $mine; tarnquist.exe: $program" >&2; return 1; }
    }
    check "under Wine, the static Windows program keeps its own globals and prints what tarnquist.exe -m prints" \
      static_program_agrees "$scratch/name_clash.exe"
    check "under Wine, the sink's exception reaches the static C++ program, and its next call computes" \
      static_program_agrees "$scratch/throwing_sink.exe"
    "${wine_env[@]}" wineserver -k 2>/dev/null || true
  fi
fi

# ---- The DLL for 32-bit Windows processes ---------------------------------------------------------
# The windows32 preset's tarnquist.dll, which the .nupkg carries for win-x86 (and .NET Framework
# programs load as x86\tarnquist.dll when they run as 32-bit): what its headers, exports and
# imports say, against the x64 DLL's.
windows32_skip=$(lacking windows32 windows)
if [ -n "$windows32_skip" ]; then
  skip "the 32-bit Windows DLL: $windows32_skip"
else
  cmake --preset windows32 >/dev/null
  cmake --build --preset windows32
  dll32=build/windows32/tarnquist.dll
  check "the 32-bit tarnquist.dll is an i386 PE32 image" test "$(pe_kind "$dll32")" = "i386 PE32"
  same_exports() {
    local x64 x86
    x64=$(dll_exports build/windows/tarnquist.dll)
    x86=$(dll_exports "$dll32")
    [ -n "$x64" ] && [ "$x64" = "$x86" ] || { diff <(echo "$x64") <(echo "$x86") >&2; return 1; }
  }
  check "the 32-bit tarnquist.dll exports exactly the x64 DLL's functions, undecorated" same_exports
  # Windows maps these from System32 whatever folder the DLL lies in (tests/windows_image_test.cpp
  # checks every file of the .zip against the same list).
  imports_only_known_dlls() {
    local imported others
    imported=$(x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\tDLL Name: //p' | tr '[:upper:]' '[:lower:]' | sort -u)
    others=$(comm -23 <(echo "$imported") <(grep -v '^#' tests/fixtures/windows/known-dlls.txt | sort -u))
    grep -qx kernel32.dll <<<"$imported" && [ -z "$others" ] || { echo "$1 imports: $imported" >&2; return 1; }
  }
  check "the 32-bit tarnquist.dll imports only KnownDLLs" imports_only_known_dlls "$dll32"
  check "the 32-bit tarnquist.dll imports no console, environment or standard input function" \
    dll_takes_nothing_of_the_program "$dll32"
  # ASLR and DEP, as the x64 files have them (high-entropy ASLR is for 64-bit images only).
  hardened_32() {
    local flags
    flags=$(x86_64-w64-mingw32-objdump -p "$dll32" | awk '$1 == "DllCharacteristics" {print $2}')
    [ $((0x$flags & 0x140)) -eq $((0x140)) ] || { echo "DllCharacteristics $flags" >&2; return 1; }
  }
  check "the 32-bit tarnquist.dll is relocatable (dynamic base) and marked for DEP" hardened_32
  # Wine runs a 32-bit Windows program as a 32-bit Linux process; a kernel without IA-32
  # emulation runs none. The smallest such program (exit(0) through int 0x80) tells which.
  runs_32bit_programs() {
    /usr/bin/python3 - "$scratch/exit32" <<'PYTHON'
import os, struct, sys
code = bytes.fromhex("b801000000" "31db" "cd80")  # mov eax, 1 (exit); xor ebx, ebx; int 0x80
base, start = 0x08048000, 52 + 32
elf = b"\x7fELF\x01\x01\x01" + bytes(9) + struct.pack("<HHIIIIIHHHHHH", 2, 3, 1, base + start, 52, 0, 0, 52, 32, 1, 0, 0, 0)
segment = struct.pack("<IIIIIIII", 1, 0, base, base, start + len(code), start + len(code), 5, 0x1000)
with open(sys.argv[1], "wb") as out:
    out.write(elf + segment + code)
os.chmod(sys.argv[1], 0o755)
PYTHON
    "$scratch/exit32" 2>/dev/null
  }
  if ! runs_32bit_programs; then
    skip "the 32-bit tarnquist.dll under Wine: this machine's kernel runs no 32-bit x86 program (no IA-32 emulation), so no 32-bit Wine process can start"
  else
    skip "the 32-bit tarnquist.dll under Wine: a 32-bit Wine (wine32, of the i386 architecture) is not part of this project's tools"
  fi
fi

# ---- arm64 packages and the aarch64 install tree --------------------------------------------------
# The aarch64 cross build (the aarch64 preset) packed as Debian's arm64 packages and as a .tar.gz
# of its install tree: what each holds, built for the right machine.
aarch64_skip=$(lacking aarch64)
if [ -n "$aarch64_skip" ]; then
  echo "package-test: SKIPPED: arm64 packages: $aarch64_skip"
else
  cmake --preset aarch64 >/dev/null
  cmake --build --preset aarch64
  rm -rf build/aarch64/packages
  (cd build/aarch64 && cpack -G "DEB;TGZ" >/dev/null)
  arm64_dir=build/aarch64/packages
  is_aarch64_elf() { readelf -h "$1" 2>/dev/null | grep -q 'Machine: *AArch64' || { echo "$1 is no AArch64 file" >&2; return 1; }; }
  for name in tarnquist libtarnquist1 libtarnquist-dev; do
    arm64_deb="$arm64_dir/${name}_${version}_arm64.deb"
    check "$name for arm64 is built" test -f "$arm64_deb"
    [ -f "$arm64_deb" ] || continue
    check "$name for arm64 says Architecture arm64" \
      bash -c "[ \"\$(dpkg-deb --field '$arm64_deb' Architecture)\" = arm64 ]"
    dpkg -x "$arm64_deb" "$scratch/arm64"
  done
  # The binding is Python text over the library that libtarnquist1 brings: one package for every
  # architecture, with no machine code of its own.
  arm64_py=$(ls "$arm64_dir"/python3-tarnquist_"${version}"_*.deb 2>/dev/null || true)
  check "python3-tarnquist says Architecture all" bash -c "[ \"\$(dpkg-deb --field '$arm64_py' Architecture)\" = all ]"
  check "python3-tarnquist carries no library" bash -c "! dpkg-deb --contents '$arm64_py' | grep -q '\.so'"
  check "tarnquist for arm64 holds an AArch64 program" is_aarch64_elf "$scratch/arm64/usr/bin/tarnquist"
  check "tarnquist for arm64 holds an AArch64 tarnquist-check" is_aarch64_elf "$scratch/arm64/usr/bin/tarnquist-check"
  arm64_so=$(find "$scratch/arm64/usr/lib" -name 'libtarnquist.so.1.0.0' | head -n 1)
  check "libtarnquist1 for arm64 holds an AArch64 shared library" is_aarch64_elf "$arm64_so"
  for file in include/tarnquist/tarnquist.h '/libtarnquist\.a$' pkgconfig/tarnquist.pc cmake/tarnquist/tarnquistConfig.cmake; do
    check "libtarnquist-dev for arm64 holds $file" holds "$arm64_dir/libtarnquist-dev_${version}_arm64.deb" "$file"
  done
  # Found by dpkg-shlibdeps in the cross sysroot, named as the arm64 system's own packages.
  # The arm64 system's own packages, not the cross sysroot's (libgcc-s1-arm64-cross), and the C
  # library as old as the symbols the library asks for.
  arm64_library_depends() {
    local depends
    depends=$(dpkg-deb --field "$arm64_dir/libtarnquist1_${version}_arm64.deb" Depends)
    grep -q '^libc6 (>= 2\.1[0-7])' <<<"$depends" && ! grep -q 'cross' <<<"$depends" ||
      { echo "Depends: $depends" >&2; return 1; }
  }
  check "libtarnquist1 for arm64 depends on the arm64 C library 2.17 or older, and no cross package" \
    arm64_library_depends
  check "tarnquist for arm64 depends on no shared library (its programs are static)" \
    test -z "$(dpkg-deb --field "$arm64_dir/tarnquist_${version}_arm64.deb" Depends 2>/dev/null)"
  debian_policy_checks "$arm64_dir"/*.deb
  library_symbols_checks "$arm64_dir/libtarnquist1_${version}_arm64.deb"
  multiarch_checks "$arm64_dir" arm64
  # Both architectures' library, development and debug packages in one dpkg root: none of their
  # files is in the other's way, and those they share are the same.
  side_by_side() {
    local both="$scratch/multiarch-root" out arch
    mkdir -p "$both/var/lib/dpkg/info" "$both/var/lib/dpkg/updates"
    touch "$both/var/lib/dpkg/status"
    local in_root=(dpkg --root="$both" --force-depends --force-not-root --force-bad-path)
    "${in_root[@]}" --add-architecture arm64 || return 1
    out=$("${in_root[@]}" --unpack "$lib_deb" "$dev_deb" "$dbg_deb" "$arm64_dir/libtarnquist1_${version}_arm64.deb" \
      "$arm64_dir/libtarnquist-dev_${version}_arm64.deb" "$arm64_dir/libtarnquist1-dbg_${version}_arm64.deb" 2>&1) ||
      { echo "$out" >&2; return 1; }
    for arch in "$(dpkg --print-architecture)" arm64; do
      dpkg --root="$both" -s "libtarnquist1:$arch" | grep -qx 'Status: install ok unpacked' &&
        [ -f "$both/usr/lib/$(dpkg-architecture -a"$arch" -qDEB_HOST_MULTIARCH 2>/dev/null)/libtarnquist.so.1.0.0" ] ||
        { echo "libtarnquist1:$arch is not unpacked with its library" >&2; return 1; }
    done
  }
  check "libtarnquist1, -dev and -dbg for amd64 and arm64 unpack side by side (dpkg --add-architecture arm64)" side_by_side
  # Named with the upstream version, without the packages' Debian revision.
  arm64_tgz=$(ls "$arm64_dir"/tarnquist-"${version%-*}"-Linux-aarch64.tar.gz 2>/dev/null || true)
  check "the .tar.gz of the aarch64 install tree is built" test -n "$arm64_tgz"
  if [ -n "$arm64_tgz" ]; then
    mkdir -p "$scratch/arm64-tgz"
    tar -xzf "$arm64_tgz" -C "$scratch/arm64-tgz"
    for file in bin/tarnquist bin/tarnquist-check include/tarnquist/tarnquist.h; do
      check ".tar.gz holds $file" bash -c "ls '$scratch'/arm64-tgz/*/$file >/dev/null"
    done
    check ".tar.gz holds the AArch64 shared library" \
      is_aarch64_elf "$(find "$scratch/arm64-tgz" -name 'libtarnquist.so.1.0.0' | head -n 1)"
  fi
fi

# ---- Reproducible builds ---------------------------------------------------------------------
# What users download, the Linux packages and the Windows .zip, built once more from a copy of the
# sources in a folder of another name and depth, with the same SOURCE_DATE_EPOCH: each file must
# come out byte for byte the same as this tree's, so anyone can check that a download was built
# from these sources. (The arm64 packages come from the same sources by the same rules.)
if ! git rev-parse --git-dir >/dev/null 2>&1; then
  echo "package-test: SKIPPED: reproducible builds: not a git checkout, so the sources cannot be listed"
else
  export SOURCE_DATE_EPOCH
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
  other="$scratch/reproducible/other/place"
  mkdir -p "$other"
  git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf - | tar -xf - -C "$other"
  # This tree's packages again with the epoch, then the copy's.
  (cd build/release && cpack -G DEB >/dev/null) || fail "release packages with SOURCE_DATE_EPOCH"
  [ -z "$windows_skip" ] && { (cd build/windows && cpack -G ZIP >/dev/null) || fail "windows .zip with SOURCE_DATE_EPOCH"; }
  reproducible_presets=(release)
  [ -z "$windows_skip" ] && reproducible_presets+=(windows)
  [ -z "$windows32_skip" ] && reproducible_presets+=(windows32)
  for preset in "${reproducible_presets[@]}"; do
    # The windows32 tree builds its DLL alone, and packs nothing.
    package=(cpack -G DEB)
    [ "$preset" = windows ] && package=(cpack -G ZIP)
    [ "$preset" = windows32 ] && package=(true)
    (cd "$other" && cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" >/dev/null &&
      cd "build/$preset" && "${package[@]}" >/dev/null) || fail "$preset build in $other"
  done
  same_bytes() {
    local one=($1) two=("$other"/$1)
    [ -f "${one[0]}" ] && [ -f "${two[0]}" ] && cmp "${one[0]}" "${two[0]}"
  }
  for file in build/release/tarnquist build/release/tarnquist-check build/release/libtarnquist.so.1.0.0 \
              build/release/libtarnquist.so.1.0.0.debug build/release/libtarnquist.a \
              "build/release/packages/tarnquist_*.deb" "build/release/packages/libtarnquist1_*.deb" \
              "build/release/packages/libtarnquist1-dbg_*.deb"; do
    check "built twice, $file is the same" same_bytes "$file"
  done
  if [ -z "$windows_skip" ]; then
    # Every program and library, whatever the build adds, the static archive and the .zip.
    for file in $(ls build/windows/*.exe build/windows/*.dll build/windows/libtarnquist.a 2>/dev/null) \
                "build/windows/packages/tarnquist-*-windows-x64.zip" "build/windows/packages/tarnquist-*-windows-sdk.zip"; do
      check "built twice, $file is the same" same_bytes "$file"
    done
  else
    echo "package-test: SKIPPED: reproducible Windows build: $windows_skip"
  fi
  [ -z "$windows32_skip" ] && check "built twice, build/windows32/tarnquist.dll is the same" \
    same_bytes build/windows32/tarnquist.dll
fi

# ---- Signatures in every package ------------------------------------------------------------------
# `make sign` with a throwaway key made for this run: it signs the Windows files in place and packs
# the .zip files, and scripts/bindings.sh then packs the npm and NuGet packages from the same
# files. Every packaged copy of each Windows file must carry a signature that verifies against
# the key's certificate, and be the signed file byte for byte: nothing on the way may strip,
# rewrite or rebuild it. Afterwards the tree gets its unsigned files and its packages back as
# they were, whatever happened.
sign_skip=$windows_skip
[ -z "$sign_skip" ] && sign_skip=$windows32_skip
if [ -n "$sign_skip" ]; then
  skip "signatures in every package: $sign_skip"
else
  signed=(build/windows/*.exe build/windows/*.dll build/windows32/*.dll)
  kept=$scratch/unsigned
  # The files to be signed and the packages that hold them, as they are now.
  for file in "${signed[@]}" build/windows/packages/*.zip build/bindings/*.tgz build/bindings/*.nupkg build/bindings/*.whl; do
    [ -f "$file" ] || continue
    mkdir -p "$kept/$(dirname "$file")"
    cp -p "$file" "$kept/$file"
  done
  restore_unsigned() {
    rm -f build/windows/packages/*.zip build/bindings/*.tgz build/bindings/*.nupkg build/bindings/*.whl
    (cd "$kept" && find . -type f -print0 | xargs -0 -I{} cp -p {} "$top/{}")
  }
  top=$(pwd)
  trap 'restore_unsigned; rm -rf "$scratch"' EXIT
  keys=$scratch/keys
  mkdir -p "$keys"
  (cd "$keys" && openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 \
    -subj '/CN=tarnquist package signer' -addext extendedKeyUsage=codeSigning 2>/dev/null &&
    openssl pkcs12 -export -inkey key.pem -in cert.pem -out signer.p12 -passout pass:package-test) ||
    fail "a throwaway signing key"
  verifies() {
    local out
    out=$(osslsigncode verify -CAfile "$keys/cert.pem" -in "$1" 2>&1) &&
      grep -q 'Signature verification: ok' <<<"$out" && grep -q 'CN=tarnquist package signer' <<<"$out" ||
      { echo "$1: $out" | tail -n 5 >&2; return 1; }
  }
  # The check below proves something only if an unsigned file fails it.
  check "an unsigned tarnquist.dll fails osslsigncode verify" bash -c "! osslsigncode verify -CAfile '$keys/cert.pem' -in build/windows/tarnquist.dll >/dev/null 2>&1"
  # npm pack with a cache of its own, removed with the scratch folder.
  signs_and_packs() {
    env -u TARNQUIST_SIGN_TIMESTAMP TARNQUIST_SIGN_PKCS12="$keys/signer.p12" TARNQUIST_SIGN_PASSWORD=package-test \
      make -s sign >"$scratch/sign.log" 2>&1 &&
      npm_config_cache=$scratch/npm-cache scripts/bindings.sh >>"$scratch/sign.log" 2>&1 ||
      { tail -n 30 "$scratch/sign.log" >&2; return 1; }
  }
  check "make sign with a throwaway key, then scripts/bindings.sh" signs_and_packs
  for file in "${signed[@]}"; do
    check "make sign signed $file" verifies "$file"
  done
  # packaged_copy PACKAGE ENTRY OUT: the entry (a glob inside the package; zip, wheel, .nupkg or
  # .tgz) written to OUT; fails unless exactly one entry matches.
  packaged_copy() {
    /usr/bin/python3 - "$@" <<'PYTHON'
import fnmatch, sys, tarfile, zipfile
package, pattern, out = sys.argv[1:]
if package.endswith(".tgz"):
    archive = tarfile.open(package)
    names = [m.name for m in archive.getmembers() if m.isfile()]
    read = lambda name: archive.extractfile(name).read()
else:
    archive = zipfile.ZipFile(package)
    names = archive.namelist()
    read = archive.read
found = [name for name in names if fnmatch.fnmatchcase(name, pattern)]
if len(found) != 1:
    sys.exit("%s: %d entries match %s" % (package, len(found), pattern))
open(out, "wb").write(read(found[0]))
PYTHON
  }
  signed_copy() {
    local copy=$scratch/packaged-copy
    rm -f "$copy"
    packaged_copy "$1" "$2" "$copy" && verifies "$copy" &&
      { cmp "$copy" "$3" || { echo "$1: $2 is not $3 as signed" >&2; return 1; }; }
  }
  header_version=$(sed -n 's/^#define TARNQUIST_VERSION "\(.*\)"$/\1/p' include/tarnquist/tarnquist.h)
  while read -r package entry original; do
    if [ ! -f "$package" ]; then
      skip "the signed $original in $(basename "$package"): not built (scripts/bindings.sh says why)"
      continue
    fi
    check "$(basename "$package")'s $entry is $original as signed, and verifies" signed_copy "$package" "$entry" "$original"
  done <<EOF_SIGNED
build/windows/packages/tarnquist-$header_version-windows-x64.zip */tarnquist.exe build/windows/tarnquist.exe
build/windows/packages/tarnquist-$header_version-windows-x64.zip */tarnquist-check.exe build/windows/tarnquist-check.exe
build/windows/packages/tarnquist-$header_version-windows-x64.zip */tarnquist-explain.exe build/windows/tarnquist-explain.exe
build/windows/packages/tarnquist-$header_version-windows-sdk.zip */tarnquist.dll build/windows/tarnquist.dll
build/bindings/tarnquist-$header_version.tgz package/prebuilds/win32-x64/tarnquist.dll build/windows/tarnquist.dll
build/bindings/Tarnquist.$header_version.nupkg runtimes/win-x64/native/tarnquist.dll build/windows/tarnquist.dll
build/bindings/Tarnquist.$header_version.nupkg runtimes/win-x86/native/tarnquist.dll build/windows32/tarnquist.dll
build/bindings/tarnquist-$header_version-py3-none-win_amd64.whl tarnquist/tarnquist.dll build/windows/tarnquist.dll
EOF_SIGNED
  restore_unsigned
  unsigned_again() {
    local file
    for file in "${signed[@]}"; do
      ! verifies "$file" 2>/dev/null || { echo "$file is still signed" >&2; return 1; }
    done
  }
  check "afterwards the tree's Windows files are unsigned again" unsigned_again
fi

finish
