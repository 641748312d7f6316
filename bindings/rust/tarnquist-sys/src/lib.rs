// SPDX-License-Identifier: MIT
//! libtarnquist's C interface as include/tarnquist/tarnquist.h declares it, and the link to the
//! library (build.rs). The `tarnquist` crate is the safe API over it.
//!
//! The library is found through pkg-config (`tarnquist.pc`), or in the folder that
//! `TARNQUIST_LIB_DIR` names. With `TARNQUIST_STATIC=1` it is linked in from `libtarnquist.a`,
//! with the C++ runtime that tarnquist.pc's `Libs.private` name, so the program needs no
//! libtarnquist.so.1 at run time.

use std::os::raw::{c_char, c_int, c_uint, c_void};

/// Success.
pub const TARNQUIST_OK: c_int = 0;
/// A random first part: no network adapter could be read.
pub const TARNQUIST_RANDOM: c_int = 1;
/// The buffer is too small; the size needed is written back.
pub const TARNQUIST_E_BUFFER: c_int = -2;
/// Host mode: the first disk's serial number as second part.
pub const TARNQUIST_HOST: c_int = 1;
/// Adapter mode: one chosen adapter's address as second part.
pub const TARNQUIST_ADAPTER: c_int = 0;
/// tarnquist_explain: addresses and the serial number whole, not masked.
pub const TARNQUIST_EXPLAIN_FULL: c_uint = 1;
/// tarnquist_explain: text for a person instead of JSON.
pub const TARNQUIST_EXPLAIN_TEXT: c_uint = 2;

extern "C" {
    pub fn tarnquist_computer_id(mode: c_int, buffer: *mut c_char, size: *mut usize, report: *mut c_void) -> c_int;
    pub fn tarnquist_verify(identifier: *const c_char, flags: *mut c_uint) -> c_int;
    pub fn tarnquist_compare(a: *const c_char, b: *const c_char, matched: *mut c_uint) -> c_int;
    pub fn tarnquist_status_text(status: c_int) -> *const c_char;
    pub fn tarnquist_version() -> *const c_char;
    pub fn tarnquist_explain(flags: c_uint, buffer: *mut c_char, size: *mut usize) -> c_int;
}
