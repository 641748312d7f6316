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
//! For a licence server, receipts, tolerant matching and an identifier per vendor
//! (docs/receipt.md):
//!
//! ```no_run
//! # let (vendor_key, stored) = ([0u8; 32], String::new());
//! let receipt = tarnquist::receipt(&vendor_key, tarnquist::Mode::Host)?;    // "tqr1...."
//! let result = tarnquist::match_receipts(&stored, &receipt, tarnquist::Policy::DiskAndAdapters(1))?;
//! let accepted = result.accepted;                                        // and what changed
//! let app_id = tarnquist::app_id(&vendor_key, tarnquist::Mode::Host)?;     // "tqa1-..."
//! # Ok::<(), tarnquist::Error>(())
//! ```
//!
//! Every failure is an [`Error`] carrying the library's status. A random first part (no network
//! adapter could be read) is [`Error::RandomIdentifier`], which carries the identifier: it changes
//! on every call, so it must never be bound to a licence. [`app_id`] gives it too, with the app
//! id; [`receipt`] then gives a receipt that lists no adapter. [`match_receipts`] fails with a
//! [`MatchError`], which names the receipt at fault and converts into an [`Error`].
//!
//! The build links libtarnquist through pkg-config (`tarnquist.pc`), or from the folder that the
//! environment variable `TARNQUIST_LIB_DIR` names.

use std::ffi::{CStr, CString};
use std::fmt;
use std::ops::BitOr;
use std::os::raw::{c_char, c_int, c_uint};

use tarnquist_sys::{
    tarnquist_app_id, tarnquist_change, tarnquist_compare, tarnquist_computer_id, tarnquist_explain, tarnquist_match,
    tarnquist_match_result, tarnquist_policy, tarnquist_receipt, tarnquist_status_text, tarnquist_verify, tarnquist_version,
    TARNQUIST_ADAPTER, TARNQUIST_APP_ID_SIZE, TARNQUIST_E_BUFFER as E_BUFFER, TARNQUIST_EXPLAIN_FULL, TARNQUIST_EXPLAIN_TEXT,
    TARNQUIST_HOST, TARNQUIST_MAX_CHANGES, TARNQUIST_OK as OK, TARNQUIST_RANDOM as RANDOM, TARNQUIST_RECEIPT_ADAPTER,
    TARNQUIST_RECEIPT_SIZE,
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
    let (status, report) = fetch_text(64 * 1024, |buffer, size| {
        // SAFETY: size is the buffer's capacity; the library writes no more than that.
        unsafe { tarnquist_explain(flags, buffer, size) }
    });
    // A report comes with success alone.
    if status != OK {
        return Err(Error::from_status(status));
    }
    Ok(report)
}

// The status and text of call(buffer, size), asked again, three times in all, while the library
// answers that the buffer is too small; the text empty unless the status is OK or RANDOM.
fn fetch_text(mut capacity: usize, mut call: impl FnMut(*mut c_char, &mut usize) -> c_int) -> (c_int, String) {
    for _ in 0..3 {
        let mut buffer = vec![0u8; capacity];
        let mut size = buffer.len();
        let status = call(buffer.as_mut_ptr().cast(), &mut size);
        if status == E_BUFFER {
            // What it is made of may have grown between two tries.
            capacity = size + size / 4;
            continue;
        }
        if status != OK && status != RANDOM {
            return (status, String::new());
        }
        buffer.truncate(size);
        return (status, String::from_utf8_lossy(&buffer).into_owned());
    }
    (E_BUFFER, String::new())
}

/// This machine's receipt under `key` (docs/receipt.md), of the identifier of `mode`, read
/// afresh: "tqr1." and printable ASCII, to be stored whole and compared with [`match_receipts`].
/// `key` is the vendor's own: any bytes, at least 16 of them. Without network adapters it is a
/// receipt all the same: it lists no adapter, and its first part never matches.
pub fn receipt(key: &[u8], mode: Mode) -> Result<String, Error> {
    let flags = if mode == Mode::Adapter { TARNQUIST_RECEIPT_ADAPTER } else { 0 };
    let (status, text) = fetch_text(TARNQUIST_RECEIPT_SIZE, |buffer, size| {
        // SAFETY: the key's bytes and its length; size is the buffer's capacity.
        unsafe { tarnquist_receipt(key.as_ptr().cast(), key.len(), flags, buffer, size) }
    });
    if status != OK && status != RANDOM {
        return Err(Error::from_status(status));
    }
    Ok(text)
}

/// This machine's identifier of `mode` for the holder of `key`: "tqa1-" and 64 hexadecimal
/// digits, equal under one key exactly when the Computer IDs are, sharing nothing under two keys.
/// A random first part is [`Error::RandomIdentifier`] with the app id, which then changes on every
/// call.
pub fn app_id(key: &[u8], mode: Mode) -> Result<String, Error> {
    let (status, text) = fetch_text(TARNQUIST_APP_ID_SIZE, |buffer, size| {
        // SAFETY: the key's bytes and its length; size is the buffer's capacity.
        unsafe { tarnquist_app_id(key.as_ptr().cast(), key.len(), mode.number(), buffer, size) }
    });
    match status {
        OK => Ok(text),
        RANDOM => Err(Error::RandomIdentifier(text)),
        _ => Err(Error::from_status(status)),
    }
}

/// What decides whether a new receipt still names the machine of an old one. A least larger than
/// the old receipt holds asks for all it holds.
#[derive(Clone, Copy, Debug, PartialEq, Eq, Hash)]
pub enum Policy {
    /// Both parts match, and no component was added or removed.
    Exact,
    /// At least one of the identifier's two parts matches.
    EitherPart,
    /// Disk 0 kept, and at least this many of the adapters.
    DiskAndAdapters(u32),
    /// At least this many components kept, of any kind ("k of n").
    Components(u32),
}

impl Policy {
    fn c_policy(self) -> tarnquist_policy {
        // A least beyond the C interface's int says what its largest says: more than any receipt
        // holds.
        let least = |k: u32| c_int::try_from(k).unwrap_or(c_int::MAX);
        match self {
            Policy::Exact => tarnquist_policy { rule: 0, least: 0 },
            Policy::EitherPart => tarnquist_policy { rule: 1, least: 0 },
            Policy::DiskAndAdapters(k) => tarnquist_policy { rule: 2, least: least(k) },
            Policy::Components(k) => tarnquist_policy { rule: 3, least: least(k) },
        }
    }
}

/// What became of a component from the old receipt to the new.
#[derive(Clone, Copy, Debug, PartialEq, Eq, Hash)]
#[non_exhaustive]
pub enum State {
    Kept,
    /// In the new receipt only.
    Added,
    /// In the old receipt only.
    Removed,
    /// The disk or processor: another one in its place.
    Replaced,
    /// The disk or processor: in neither receipt.
    Absent,
    /// A number this crate does not know.
    Other(i32),
}

impl State {
    fn from_number(number: c_int) -> State {
        match number {
            0 => State::Kept,
            1 => State::Added,
            2 => State::Removed,
            3 => State::Replaced,
            4 => State::Absent,
            other => State::Other(other),
        }
    }

    /// The library's number.
    pub fn number(self) -> i32 {
        match self {
            State::Kept => 0,
            State::Added => 1,
            State::Removed => 2,
            State::Replaced => 3,
            State::Absent => 4,
            State::Other(number) => number,
        }
    }
}

/// The kind of a component.
#[derive(Clone, Copy, Debug, PartialEq, Eq, Hash)]
#[non_exhaustive]
pub enum Kind {
    Processor,
    Disk,
    /// A network adapter whose address is in the first part.
    Adapter,
    /// A number this crate does not know.
    Other(i32),
}

impl Kind {
    fn from_number(number: c_int) -> Kind {
        match number {
            1 => Kind::Processor,
            2 => Kind::Disk,
            3 => Kind::Adapter,
            other => Kind::Other(other),
        }
    }

    /// The library's number.
    pub fn number(self) -> i32 {
        match self {
            Kind::Processor => 1,
            Kind::Disk => 2,
            Kind::Adapter => 3,
            Kind::Other(number) => number,
        }
    }
}

/// A component added or removed, and its place among the components of its kind in the receipt
/// that holds it (the new one for an added component, the old one for a removed one).
#[derive(Clone, Copy, Debug, PartialEq, Eq, Hash)]
pub struct Change {
    pub kind: Kind,
    pub change: State,
    pub position: i32,
}

/// What [`match_receipts`] found.
#[derive(Clone, Debug, PartialEq, Eq, Hash)]
pub struct MatchResult {
    /// The policy accepts the new receipt.
    pub accepted: bool,
    /// The parts that would still match, as [`compare`] would say.
    pub parts: Match,
    /// Components in both receipts.
    pub kept: i32,
    /// In the new one only (a replaced disk counts one added, one removed).
    pub added: i32,
    /// In the old one only.
    pub removed: i32,
    pub adapters_kept: i32,
    pub adapters_added: i32,
    pub adapters_removed: i32,
    pub processor: State,
    pub disk: State,
    /// Processor first, then disk, then adapters.
    pub changes: Vec<Change>,
}

/// Which receipt kept [`match_receipts`] from comparing.
#[derive(Clone, Copy, Debug, PartialEq, Eq, Hash)]
#[non_exhaustive]
pub enum Fault {
    /// The old receipt is not one.
    Old,
    /// The new receipt is not one.
    New,
    /// Both are, but made under different keys.
    Keys,
    /// A number this crate does not know.
    Other(i32),
}

impl Fault {
    fn from_number(number: c_int) -> Option<Fault> {
        match number {
            0 => None,
            1 => Some(Fault::Old),
            2 => Some(Fault::New),
            3 => Some(Fault::Keys),
            other => Some(Fault::Other(other)),
        }
    }

    /// The library's number.
    pub fn number(self) -> i32 {
        match self {
            Fault::Old => 1,
            Fault::New => 2,
            Fault::Keys => 3,
            Fault::Other(number) => number,
        }
    }
}

/// [`match_receipts`] could not compare: the library's status, and the receipt at fault (none
/// when a policy was refused).
#[derive(Clone, Debug, PartialEq, Eq, Hash)]
pub struct MatchError {
    pub error: Error,
    pub faulty: Option<Fault>,
}

impl fmt::Display for MatchError {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "{}", self.error)?;
        match self.faulty {
            Some(fault) => write!(f, " (faulty {:?})", fault),
            None => Ok(()),
        }
    }
}

impl std::error::Error for MatchError {
    fn source(&self) -> Option<&(dyn std::error::Error + 'static)> {
        Some(&self.error)
    }
}

impl From<MatchError> for Error {
    fn from(error: MatchError) -> Error {
        error.error
    }
}

// A receipt as the C interface takes it. A NUL would end it early: it goes as a byte that no
// receipt holds, so that the library refuses the text as malformed, in its own order (the old
// receipt before the new).
fn receipt_text(text: &str) -> CString {
    CString::new(text.replace('\0', "\u{1}")).expect("no NUL is left")
}

/// Compares a stored receipt with a new one of the same key and judges the new one by `policy`.
/// Reads nothing of the machine: a server calls it on what its clients send.
pub fn match_receipts(old_receipt: &str, new_receipt: &str, policy: Policy) -> Result<MatchResult, MatchError> {
    let (old_text, new_text) = (receipt_text(old_receipt), receipt_text(new_receipt));
    let c_policy = policy.c_policy();
    let mut result = tarnquist_match_result {
        size: std::mem::size_of::<tarnquist_match_result>(),
        accepted: 0,
        parts: 0,
        kept: 0,
        added: 0,
        removed: 0,
        adapters_kept: 0,
        adapters_added: 0,
        adapters_removed: 0,
        processor: 0,
        disk: 0,
        faulty: 0,
        change_count: 0,
        changes: [tarnquist_change::default(); TARNQUIST_MAX_CHANGES],
    };
    // SAFETY: two terminated texts, a policy and a result of the size it says, alive for the call.
    let status = unsafe { tarnquist_match(old_text.as_ptr(), new_text.as_ptr(), &c_policy, &mut result) };
    if status != OK {
        return Err(MatchError { error: Error::from_status(status), faulty: Fault::from_number(result.faulty) });
    }
    let count = usize::try_from(result.change_count).unwrap_or(0).min(TARNQUIST_MAX_CHANGES);
    Ok(MatchResult {
        accepted: result.accepted != 0,
        parts: Match(result.parts),
        kept: result.kept,
        added: result.added,
        removed: result.removed,
        adapters_kept: result.adapters_kept,
        adapters_added: result.adapters_added,
        adapters_removed: result.adapters_removed,
        processor: State::from_number(result.processor),
        disk: State::from_number(result.disk),
        changes: result.changes[..count]
            .iter()
            .map(|c| Change { kind: Kind::from_number(c.kind), change: State::from_number(c.change), position: c.position })
            .collect(),
    })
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
