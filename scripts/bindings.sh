#!/usr/bin/env bash
# Builds the bindings' packages into build/bindings/, each with the native libraries prebuilt
# inside, so that nobody who installs them needs a compiler:
#  - tarnquist-<version>.tgz, the npm package (bindings/node), with prebuilds/<platform>-<arch>/;
#  - Tarnquist.<version>.nupkg, the NuGet package (bindings/dotnet), with runtimes/<rid>/native/
#    (win-x86 too, from the windows32 preset) and the targets that copy the Windows ones for .NET
#    Framework projects.
#  - tarnquist-<version>-py3-none-<platform>.whl, a Python wheel for each platform whose library
#    was built (manylinux2014_x86_64, manylinux2014_aarch64, win_amd64), by scripts/wheel.sh.
# The version is the header's TARNQUIST_VERSION. The Linux library comes from the release build;
# the Windows one from the windows preset where mingw-w64 is installed, and the linux-arm64 one
# from the aarch64 preset where this tree has it and its cross compiler builds; a package without
# one of them says so. A package whose tool (Debian's node and npm, mcs, Debian's python3 and its
# build, setuptools and wheel) is missing is skipped with the reason.
set -euo pipefail
cd "$(dirname "$0")/.."

check_prefix=bindings
# shellcheck source=scripts/checks.sh
. scripts/checks.sh
# shellcheck source=scripts/identity.sh
. scripts/identity.sh

out=build/bindings
version=$(sed -n 's/^#define TARNQUIST_VERSION "\(.*\)"$/\1/p' include/tarnquist/tarnquist.h)
[ -n "$version" ] || { echo "bindings: no TARNQUIST_VERSION in include/tarnquist/tarnquist.h" >&2; exit 1; }
# The .nupkg's entries dated by the last commit, so that the package depends on its sources alone.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 315532800)}

# ---- The native libraries -----------------------------------------------------------------------
# native_<platform>: where each platform's library was built in this run.
cmake --preset release >/dev/null
cmake --build --preset release --target tarnquist_shared
has_preset() { cmake --list-presets 2>/dev/null | grep -q "\"$1\""; }
# windows_library VARIABLE PRESET COMPILER PACKAGE WHAT: builds a Windows tree's DLL and names it
# in VARIABLE, or says why not.
windows_library() {
  printf -v "$1" '%s' ""
  if command -v "$3" >/dev/null && has_preset "$2"; then
    cmake --preset "$2" >/dev/null
    cmake --build --preset "$2" --target tarnquist_shared
    printf -v "$1" '%s' "build/$2/tarnquist.dll"
  else
    skip "$5 library: $(missing "$3" "$4")"
  fi
}
windows_library native_win64 windows x86_64-w64-mingw32-g++ mingw-w64 win-x64
windows_library native_win32 windows32 i686-w64-mingw32-g++ g++-mingw-w64-i686 win-x86
native_arm64=""
if ! has_preset aarch64; then
  skip "linux-arm64 library: this tree has no aarch64 preset"
elif [ "$(uname -m)" = aarch64 ]; then
  native_arm64=build/release/libtarnquist.so.1
elif ! command -v aarch64-linux-gnu-g++ >/dev/null; then
  skip "linux-arm64 library: $(missing aarch64-linux-gnu-g++ g++-aarch64-linux-gnu)"
else
  cmake --preset aarch64 >/dev/null
  cmake --build --preset aarch64 --target tarnquist_shared
  native_arm64=build/aarch64/libtarnquist.so.1
fi

native_x64=""
case "$(uname -m)" in
  x86_64) native_x64=build/release/libtarnquist.so.1 ;;
  *) skip "linux-x64 library: this machine is $(uname -m)" ;;
esac

# Copies a library as it was built: the build strips it already (the Windows files at link time,
# the Linux library beside its debug file), and a Windows file signed by `make sign` must reach
# the package with its signature, which any rewrite would break.
place_library() {
  mkdir -p "$(dirname "$2")"
  cp -L "$1" "$2"
}

# Packages from an earlier run go first: where one cannot be built now, none is left for the tests
# to take for this run's.
mkdir -p "$out"
rm -rf "$out"/tarnquist-*.tgz "$out"/Tarnquist.*.nupkg "$out"/tarnquist-*.whl

# ---- npm ------------------------------------------------------------------------------------------
# Debian's node, for npm too (it starts with `env node`), whatever else is first on PATH.
node=/usr/bin/node
if [ ! -x "$node" ]; then
  skip "npm package: $(missing "$node" nodejs)"
elif [ ! -e /usr/bin/npm ]; then
  skip "npm package: $(missing /usr/bin/npm npm)"
else
  stage=$out/node
  rm -rf "$stage"
  mkdir -p "$stage"
  cp bindings/node/index.js bindings/node/index.mjs bindings/node/index.d.ts bindings/node/index.d.mts \
    bindings/node/README.md "$stage/"
  # The project's licence where the tree has one, else the package's own copy of the same terms.
  if [ -f LICENSE ]; then cp LICENSE "$stage/LICENSE"; else cp bindings/node/LICENSE "$stage/LICENSE"; fi
  # The version from the header, everything else as committed.
  "$node" -e '
    const fs = require("fs");
    const [from, to, version] = process.argv.slice(1);
    const pkg = JSON.parse(fs.readFileSync(from, "utf8"));
    pkg.version = version;
    fs.writeFileSync(to, JSON.stringify(pkg, null, 2) + "\n");
  ' bindings/node/package.json "$stage/package.json" "$version"
  [ -n "$native_x64" ] && place_library "$native_x64" "$stage/prebuilds/linux-x64/libtarnquist.so.1"
  [ -n "$native_arm64" ] && place_library "$native_arm64" "$stage/prebuilds/linux-arm64/libtarnquist.so.1"
  [ -n "$native_win64" ] && place_library "$native_win64" "$stage/prebuilds/win32-x64/tarnquist.dll"
  (cd "$stage" && "$node" /usr/bin/npm pack --silent --ignore-scripts --pack-destination .. >/dev/null)
  echo "bindings: built $out/tarnquist-$version.tgz"
fi

# ---- NuGet ----------------------------------------------------------------------------------------
# The .nupkg is zipped by Debian's python3. Two assemblies from the same sources: lib/net462 for
# .NET Framework and Mono, compiled against Mono's mscorlib; lib/netstandard2.0 for .NET Core and
# .NET 5 and later, the same compiled assembly with its references moved to netstandard by
# bindings/dotnet/tools/Retarget.cs (Mono.Cecil), which checks every type it uses against the
# netstandard 2.0 facade of Mono's .NET Framework 4.7.2 reference set (what .NET Framework
# itself ships as netstandard 2.0).
python=/usr/bin/python3
cecil=$(ls /usr/lib/mono/gac/Mono.Cecil/0.1[1-9]*/Mono.Cecil.dll 2>/dev/null | sort -V | tail -n 1 || true)
netstandard_facade=/usr/lib/mono/4.7.2-api/Facades/netstandard.dll
if ! command -v mcs >/dev/null; then
  skip "NuGet package: $(missing mcs mono-mcs)"
elif ! command -v mono >/dev/null; then
  skip "NuGet package: $(missing mono mono-runtime)"
elif [ ! -x "$python" ]; then
  skip "NuGet package: $(missing "$python" python3)"
elif [ -z "$cecil" ]; then
  skip "NuGet package: $(missing "Mono.Cecil 0.11 or later" mono-devel)"
elif [ ! -f "$netstandard_facade" ]; then
  skip "NuGet package: $(missing "$netstandard_facade" mono-devel)"
else
  stage=$out/dotnet
  rm -rf "$stage"
  mkdir -p "$stage/lib/net462" "$stage/lib/netstandard2.0" "$stage/_rels"
  tools=$out/dotnet-tools
  mkdir -p "$tools"
  mcs -nologo -warnaserror+ -deterministic -r:"$cecil" -out:"$tools/Retarget.exe" bindings/dotnet/tools/Retarget.cs
  # The assembly's versions (what .NET binds by, and what Windows shows for the file) are the
  # project's, its company and copyright the project's identity.
  assembly_info=$(mktemp --suffix=.cs)
  cat >"$assembly_info" <<CSHARP
[assembly: System.Reflection.AssemblyTitle("Tarnquist")]
[assembly: System.Reflection.AssemblyProduct("$(identity NAME)")]
[assembly: System.Reflection.AssemblyCompany("$(identity AUTHOR)")]
[assembly: System.Reflection.AssemblyCopyright("Copyright (c) $(identity COPYRIGHT_YEAR) $(identity AUTHOR); $(identity LICENSE) licence")]
[assembly: System.Reflection.AssemblyVersion("$version.0")]
[assembly: System.Reflection.AssemblyFileVersion("$version.0")]
[assembly: System.Reflection.AssemblyInformationalVersion("$version")]
CSHARP
  # Deterministic, so the same sources give the same assembly; each names the framework it is
  # for, as the SDK's builds do.
  for framework in net462:.NETFramework,Version=v4.6.2 netstandard2.0:.NETStandard,Version=v2.0; do
    lib=$stage/lib/${framework%%:*}
    cp "$assembly_info" "$lib/AssemblyInfo.cs"
    echo "[assembly: System.Runtime.Versioning.TargetFramework(\"${framework#*:}\")]" >>"$lib/AssemblyInfo.cs"
    mcs -target:library -optimize+ -deterministic -nologo -warnaserror+ \
      -doc:"$lib/Tarnquist.xml" -out:"$lib/Tarnquist.dll" bindings/dotnet/*.cs "$lib/AssemblyInfo.cs"
    rm -f "$lib/AssemblyInfo.cs"
  done
  rm -f "$assembly_info"
  mono "$tools/Retarget.exe" "$stage/lib/netstandard2.0/Tarnquist.dll" "$stage/lib/netstandard2.0/Tarnquist.dll" \
    "$netstandard_facade"
  [ -n "$native_x64" ] && place_library "$native_x64" "$stage/runtimes/linux-x64/native/libtarnquist.so"
  [ -n "$native_arm64" ] && place_library "$native_arm64" "$stage/runtimes/linux-arm64/native/libtarnquist.so"
  [ -n "$native_win64" ] && place_library "$native_win64" "$stage/runtimes/win-x64/native/tarnquist.dll"
  [ -n "$native_win32" ] && place_library "$native_win32" "$stage/runtimes/win-x86/native/tarnquist.dll"
  # What .NET Framework projects import: the copy of the Windows DLLs into the output.
  cp -r bindings/dotnet/package/build bindings/dotnet/package/buildTransitive "$stage/"
  # The version from the header, the author and the licence from the project's identity; the
  # licence's text beside them.
  sed -e "s|@VERSION@|$version|" -e "s|@AUTHOR@|$(identity AUTHOR)|" -e "s|@LICENSE@|$(identity LICENSE)|" \
    bindings/dotnet/Tarnquist.nuspec >"$stage/Tarnquist.nuspec"
  cp LICENSE "$stage/LICENSE"
  cp bindings/dotnet/README.md "$stage/README.md"
  cp bindings/dotnet/package/'[Content_Types].xml' "$stage/"
  cp bindings/dotnet/package/.rels "$stage/_rels/.rels"
  # A zip written entry by entry, in name order, with one date and fixed permissions: cmake's zip
  # writer gives different bytes from run to run. (npm pack dates its entries itself.)
  "$python" - "$stage" "$out/Tarnquist.$version.nupkg" "$SOURCE_DATE_EPOCH" <<'PYTHON'
import os, sys, time, zipfile
stage, nupkg, epoch = sys.argv[1], sys.argv[2], max(int(sys.argv[3]), 315532800)
names = sorted(os.path.relpath(os.path.join(folder, name), stage)
               for folder, _, files in os.walk(stage) for name in files)
with zipfile.ZipFile(nupkg, "w", zipfile.ZIP_DEFLATED) as package:
    for name in names:
        entry = zipfile.ZipInfo(name, time.gmtime(epoch)[:6])
        entry.external_attr = 0o644 << 16
        entry.compress_type = zipfile.ZIP_DEFLATED
        with open(os.path.join(stage, name), "rb") as data:
            package.writestr(entry, data.read())
PYTHON
  echo "bindings: built $out/Tarnquist.$version.nupkg"
fi

# ---- Python wheels --------------------------------------------------------------------------------
# Built offline by Debian's python3 with Debian's build, setuptools and wheel (scripts/wheel.sh).
wheel_skip=$(wheel_tools)
if [ -n "$wheel_skip" ]; then
  skip "Python wheels: $wheel_skip"
else
  # wheel LIBRARY PLATFORM: one wheel, where this run built the platform's library.
  wheel() {
    if [ -n "$1" ]; then
      scripts/wheel.sh "$1" "$2" "$out" >/dev/null
      echo "bindings: built $out/tarnquist-$version-py3-none-$2.whl"
    else
      skip "Python wheel for $2: its library was not built (above)"
    fi
  }
  wheel "$native_x64" manylinux2014_x86_64
  wheel "$native_arm64" manylinux2014_aarch64
  wheel "$native_win64" win_amd64
fi
