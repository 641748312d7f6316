// SPDX-License-Identifier: MIT

// Building a program that uses this package
//
// The package is cgo over libtarnquist, so a build needs CGO_ENABLED=1 (Go's default for a
// native build when a C compiler is on PATH), a C compiler, and the library with its header and
// its pkg-config file, tarnquist.pc, which cgo asks for the flags:
//
//   - Linux: Debian's libtarnquist-dev, or `cmake --install` of the release build with
//     PKG_CONFIG_PATH naming its lib/pkgconfig. The program loads libtarnquist.so.1 when it
//     starts, so the machines it runs on need libtarnquist1, or the library beside the program
//     and an rpath.
//   - Linux, the library linked in: point PKG_CONFIG_PATH at an install whose library folder
//     holds libtarnquist.a but no libtarnquist.so, and add what tarnquist.pc's Libs.private name,
//     which cgo's pkg-config call leaves out: CGO_LDFLAGS="-lstdc++ -lpthread". The program then
//     needs only the C library and libgcc_s.so.1.
//   - Windows: the SDK .zip (tarnquist-<version>-windows-sdk.zip) unpacked, mingw-w64's gcc as
//     CC and PKG_CONFIG_PATH naming its lib/pkgconfig; the program needs tarnquist.dll beside it.
//     Linked in: libtarnquist.a alone in the library folder and CGO_LDFLAGS="-lws2_32 -lstdc++".
//   - CGO_ENABLED=0: the package does not build, and the compiler's error names
//     tarnquist_needs_cgo__build_with_CGO_ENABLED_1_a_C_compiler_and_libtarnquist_see_doc_go.
//     There is no pure-Go version: the identifier is the one the library computes.
package tarnquist
