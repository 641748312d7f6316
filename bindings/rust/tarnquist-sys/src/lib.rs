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

/// The shortest key tarnquist_receipt and tarnquist_app_id take.
pub const TARNQUIST_KEY_MIN_SIZE: usize = 16;
/// Always enough for a receipt and its terminator.
pub const TARNQUIST_RECEIPT_SIZE: usize = 490;
/// Always enough for an app id and its terminator.
pub const TARNQUIST_APP_ID_SIZE: usize = 70;
/// tarnquist_receipt: the adapter mode's identifier's parts instead of the host mode's.
pub const TARNQUIST_RECEIPT_ADAPTER: c_uint = 1;

/// Rules of a policy.
pub const TARNQUIST_POLICY_EXACT: c_int = 0;
pub const TARNQUIST_POLICY_EITHER_PART: c_int = 1;
pub const TARNQUIST_POLICY_DISK_AND_ADAPTERS: c_int = 2;
pub const TARNQUIST_POLICY_COMPONENTS: c_int = 3;

/// The kinds of component.
pub const TARNQUIST_COMPONENT_PROCESSOR: c_int = 1;
pub const TARNQUIST_COMPONENT_DISK: c_int = 2;
pub const TARNQUIST_COMPONENT_ADAPTER: c_int = 3;

/// What became of a component from the old receipt to the new.
pub const TARNQUIST_KEPT: c_int = 0;
pub const TARNQUIST_ADDED: c_int = 1;
pub const TARNQUIST_REMOVED: c_int = 2;
pub const TARNQUIST_REPLACED: c_int = 3;
pub const TARNQUIST_ABSENT: c_int = 4;

/// Which receipt kept tarnquist_match from comparing.
pub const TARNQUIST_FAULT_NONE: c_int = 0;
pub const TARNQUIST_FAULT_OLD: c_int = 1;
pub const TARNQUIST_FAULT_NEW: c_int = 2;
pub const TARNQUIST_FAULT_KEYS: c_int = 3;

/// The most changes a comparison can give.
pub const TARNQUIST_MAX_CHANGES: usize = 84;

/// What decides whether a new receipt still names the machine of an old one.
#[repr(C)]
#[derive(Clone, Copy, Debug, Default, PartialEq, Eq)]
pub struct tarnquist_policy {
    pub rule: c_int,
    pub least: c_int,
}

/// One component added or removed.
#[repr(C)]
#[derive(Clone, Copy, Debug, Default, PartialEq, Eq)]
pub struct tarnquist_change {
    pub kind: c_int,
    pub change: c_int,
    pub position: c_int,
}

/// tarnquist_match's answer; set size to its size before the call.
#[repr(C)]
#[derive(Clone, Copy, Debug)]
pub struct tarnquist_match_result {
    pub size: usize,
    pub accepted: c_int,
    pub parts: c_uint,
    pub kept: c_int,
    pub added: c_int,
    pub removed: c_int,
    pub adapters_kept: c_int,
    pub adapters_added: c_int,
    pub adapters_removed: c_int,
    pub processor: c_int,
    pub disk: c_int,
    pub faulty: c_int,
    pub change_count: c_int,
    pub changes: [tarnquist_change; TARNQUIST_MAX_CHANGES],
}

extern "C" {
    pub fn tarnquist_computer_id(mode: c_int, buffer: *mut c_char, size: *mut usize, report: *mut c_void) -> c_int;
    pub fn tarnquist_verify(identifier: *const c_char, flags: *mut c_uint) -> c_int;
    pub fn tarnquist_compare(a: *const c_char, b: *const c_char, matched: *mut c_uint) -> c_int;
    pub fn tarnquist_status_text(status: c_int) -> *const c_char;
    pub fn tarnquist_version() -> *const c_char;
    pub fn tarnquist_explain(flags: c_uint, buffer: *mut c_char, size: *mut usize) -> c_int;
    pub fn tarnquist_receipt(key: *const c_void, key_size: usize, flags: c_uint, buffer: *mut c_char, size: *mut usize) -> c_int;
    pub fn tarnquist_match(
        old_receipt: *const c_char,
        new_receipt: *const c_char,
        policy: *const tarnquist_policy,
        result: *mut tarnquist_match_result,
    ) -> c_int;
    pub fn tarnquist_app_id(key: *const c_void, key_size: usize, mode: c_int, buffer: *mut c_char, size: *mut usize) -> c_int;
}
