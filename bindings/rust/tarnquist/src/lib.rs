// SPDX-License-Identifier: MIT
//! The Computer ID of this machine, computed in-process by libtarnquist, and the checks of the
//! identifiers that customers send.
//!
//! ```no_run
//! let id = tarnquist::computer_id(tarnquist::Mode::Host)?;      // or Mode::Adapter
//! let flags = tarnquist::verify("ComputerID: ...")?;            // 2, 4 or 12
//! let matched = tarnquist::compare(&id, "...")?;                // matched.first(), .second()
//! # Ok::<(), tarnquist::Error>(())
//! ```
//!
//! Every failure is an [`Error`] carrying the library's status. A random first part (no network
//! adapter could be read) is [`Error::RandomIdentifier`], which carries the identifier: it changes
//! on every call, so it must never be bound to a licence.
//!
//! The build links libtarnquist through pkg-config (`tarnquist.pc`), or from the folder that the
//! environment variable `TARNQUIST_LIB_DIR` names.

use std::ffi::{CStr, CString};
use std::fmt;
use std::ops::BitOr;
use std::os::raw::{c_char, c_int, c_uint, c_void};

use tarnquist_sys::{
    tarnquist_compare, tarnquist_computer_id, tarnquist_explain, tarnquist_status_text, tarnquist_verify, tarnquist_version,
    TARNQUIST_ADAPTER, TARNQUIST_E_BUFFER as E_BUFFER, TARNQUIST_EXPLAIN_FULL, TARNQUIST_EXPLAIN_TEXT, TARNQUIST_HOST,
    TARNQUIST_OK as OK, TARNQUIST_RANDOM as RANDOM,
};

// Room for any identifier and its terminator: the library promises that 64 bytes always suffice
// (newer headers name it TARNQUIST_ID_SIZE). A longer one is asked for again at the size it needs.
const ID_SIZE: usize = 64;

/// How the identifier's second part is chosen.
#[derive(Clone, Copy, Debug, PartialEq, Eq, Hash, Default)]
pub enum Mode {
    /// The program's default: the first disk's serial number as second part.
    #[default]
    Host,
    /// The program's `--mac` mode: one chosen adapter's address, the disk when there is none.
    Adapter,
}

impl Mode {
    fn number(self) -> c_int {
        match self {
            Mode::Host => TARNQUIST_HOST,
            Mode::Adapter => TARNQUIST_ADAPTER,
        }
    }
}

/// A status of the library other than success.
#[derive(Clone, Debug, PartialEq, Eq, Hash)]
#[non_exhaustive]
pub enum Error {
    /// Status 1: an identifier was formed, but its first part is the random group that stands in
    /// for missing network adapters; it is carried here and must not be bound to a licence.
    RandomIdentifier(String),
    /// -1: no identifier can be formed on this machine; `verify` gives it for the program's own
    /// "Cannot get ComputerID".
    Unavailable,
    /// -2: the buffer was too small (the crate asks again, so this reaches no caller today).
    Buffer,
    /// -3: the system's network stack did not start.
    System,
    /// -4: an argument the library refused.
    Argument,
    /// -5: the text is not shaped as an identifier, or holds a NUL byte.
    Malformed,
    /// -6: the check field does not match the rest: the identifier was altered or mistyped.
    Check,
    /// -7: called from inside the library's own callback.
    Recursive,
    /// A status this crate does not know, with its number.
    Other(i32),
}

impl Error {
    fn from_status(status: c_int) -> Error {
        match status {
            -1 => Error::Unavailable,
            -2 => Error::Buffer,
            -3 => Error::System,
            -4 => Error::Argument,
            -5 => Error::Malformed,
            -6 => Error::Check,
            -7 => Error::Recursive,
            other => Error::Other(other),
        }
    }

    /// The library's status number.
    pub fn status(&self) -> i32 {
        match self {
            Error::RandomIdentifier(_) => 1,
            Error::Unavailable => -1,
            Error::Buffer => -2,
            Error::System => -3,
            Error::Argument => -4,
            Error::Malformed => -5,
            Error::Check => -6,
            Error::Recursive => -7,
            Error::Other(status) => *status,
        }
    }
}

impl fmt::Display for Error {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        let status = self.status();
        // SAFETY: the library returns a static text for every status, never null.
        let text = unsafe { CStr::from_ptr(tarnquist_status_text(status)) };
        write!(f, "{} (status {})", text.to_string_lossy(), status)?;
        if let Error::RandomIdentifier(identifier) = self {
            write!(f, ": {}", identifier)?;
        }
        Ok(())
    }
}

impl std::error::Error for Error {}

/// The bits of [`compare`]'s answer.
#[derive(Clone, Copy, Debug, PartialEq, Eq, Hash, Default)]
pub struct Match(u32);

impl Match {
    /// The same first part: the same network adapters (a random group never matches).
    pub const FIRST: Match = Match(1);
    /// The same second part, from the same kind of source.
    pub const SECOND: Match = Match(2);

    /// The library's bits.
    pub fn bits(self) -> u32 {
        self.0
    }
    pub fn first(self) -> bool {
        self.0 & Match::FIRST.0 != 0
    }
    pub fn second(self) -> bool {
        self.0 & Match::SECOND.0 != 0
    }
}

impl BitOr for Match {
    type Output = Match;
    fn bitor(self, other: Match) -> Match {
        Match(self.0 | other.0)
    }
}

/// This machine's identifier in `mode`, reading the machine afresh: the text the program prints
/// after "ComputerID: ".
pub fn computer_id(mode: Mode) -> Result<String, Error> {
    let mut buffer = vec![0u8; ID_SIZE];
    let (mut status, mut size) = compute(mode, &mut buffer);
    if status == E_BUFFER && size > buffer.len() {
        buffer = vec![0u8; size];
        (status, size) = compute(mode, &mut buffer);
    }
    if status != OK && status != RANDOM {
        return Err(Error::from_status(status));
    }
    buffer.truncate(size);
    let identifier = String::from_utf8_lossy(&buffer).into_owned();
    if status == RANDOM {
        return Err(Error::RandomIdentifier(identifier));
    }
    Ok(identifier)
}

fn compute(mode: Mode, buffer: &mut [u8]) -> (c_int, usize) {
    let mut size = buffer.len();
    // SAFETY: size is the buffer's capacity; the library writes no more than that.
    let status = unsafe {
        tarnquist_computer_id(
            mode.number(),
            buffer.as_mut_ptr().cast(),
            &mut size,
            std::ptr::null_mut(),
        )
    };
    (status, size)
}

// The library reads text up to its first NUL byte: text that holds one is refused as malformed
// rather than judged by its beginning.
fn c_text(text: &str) -> Result<CString, Error> {
    CString::new(text).map_err(|_| Error::Malformed)
}

/// Checks an identifier, bare or as the whole "ComputerID: ..." line, and gives its flags value:
/// 2 (second part from one chosen adapter), 4 (from the disk) or 12 (random first part, disk).
/// A random first part is valid here; only [`computer_id`] treats it as an error.
pub fn verify(text: &str) -> Result<u32, Error> {
    let identifier = c_text(text)?;
    let mut flags: c_uint = 0;
    // SAFETY: a terminated text and a place for the flags, both alive for the call.
    let status = unsafe { tarnquist_verify(identifier.as_ptr(), &mut flags) };
    if status < 0 {
        return Err(Error::from_status(status));
    }
    Ok(flags)
}

/// Which parts of two valid identifiers name the same machine. With an invalid one, the error of
/// the first that is not valid.
pub fn compare(a: &str, b: &str) -> Result<Match, Error> {
    let first = c_text(a)?;
    let second = match c_text(b) {
        Ok(second) => second,
        Err(malformed) => {
            // The library reports the first invalid identifier, so a's own error comes first.
            verify(a)?;
            return Err(malformed);
        }
    };
    let mut matched: c_uint = 0;
    // SAFETY: two terminated texts and a place for the answer, alive for the call.
    let status = unsafe { tarnquist_compare(first.as_ptr(), second.as_ptr(), &mut matched) };
    if status < 0 {
        return Err(Error::from_status(status));
    }
    Ok(Match(matched))
}

/// The report of what the library read and decided (docs/report.md): the JSON document of the
/// schema "tarnquist-report/1" as text (parse it with the JSON crate of your choice), or the same
/// facts as text for a person with `text`. Network addresses and the disk's serial number are
/// masked unless `full`.
pub fn explain(full: bool, text: bool) -> Result<String, Error> {
    let flags = if full { TARNQUIST_EXPLAIN_FULL } else { 0 } | if text { TARNQUIST_EXPLAIN_TEXT } else { 0 };
    let mut capacity = 64 * 1024;
    for _ in 0..3 {
        let mut buffer = vec![0u8; capacity];
        let mut size = buffer.len();
        // SAFETY: size is the buffer's capacity; the library writes no more than that.
        let status = unsafe { tarnquist_explain(flags, buffer.as_mut_ptr().cast(), &mut size) };
        if status == E_BUFFER {
            // The machine may have grown between two tries.
            capacity = size + size / 4;
            continue;
        }
        if status != OK {
            return Err(Error::from_status(status));
        }
        buffer.truncate(size);
        return Ok(String::from_utf8_lossy(&buffer).into_owned());
    }
    Err(Error::from_status(E_BUFFER))
}

/// The library's version text.
pub fn version() -> String {
    // SAFETY: the library returns its static version text.
    unsafe { CStr::from_ptr(tarnquist_version()) }
        .to_string_lossy()
        .into_owned()
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn every_status_keeps_its_number() {
        // -7 is named before the installed library knows it; -42 is known to nobody.
        for status in [-1, -2, -3, -4, -5, -6, -7, -42] {
            let error = Error::from_status(status);
            assert_eq!(error.status(), status, "{:?}", error);
            assert!(
                error.to_string().contains(&format!("(status {})", status)),
                "{}",
                error
            );
        }
        assert_eq!(Error::from_status(-7), Error::Recursive);
        assert_eq!(Error::from_status(-42), Error::Other(-42));
        let random =
            Error::RandomIdentifier("0412-0007-9998-1230-YDpP-m/iM-QDcL-teA/-MDBj-YjE4".into());
        assert_eq!(random.status(), 1);
        assert!(random
            .to_string()
            .ends_with("(status 1): 0412-0007-9998-1230-YDpP-m/iM-QDcL-teA/-MDBj-YjE4"));
    }
}
