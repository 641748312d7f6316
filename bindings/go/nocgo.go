// SPDX-License-Identifier: MIT

//go:build !cgo

package tarnquist

// The identifier is computed by libtarnquist, a C library, so this package needs cgo: with
// CGO_ENABLED=0 (Go's default when cross-compiling, or without a C compiler) the build stops on
// the name below, which says what to do.
var _ = tarnquist_needs_cgo__build_with_CGO_ENABLED_1_a_C_compiler_and_libtarnquist_see_doc_go
