// SPDX-License-Identifier: MIT
//! Run against an installed libtarnquist (scripts/gorust-test.sh does): TARNQUIST_PROGRAM names the
//! installed tarnquist program, TARNQUIST_REFERENCE the C library's answers on the shared inputs
//! (tests/bindings/reference.c) and TARNQUIST_CASES those inputs when the crate is built away from
//! its tree; the tests that need them say so and pass without. The report is compared with the
//! C interface's too: scripts/gorust-test.sh runs explain_gives_what_the_c_interface_gives once
//! more with tests/bindings/fake_library.c loaded in the library's place, and then
//! TARNQUIST_FAKE_REFERENCE names reference.c built with that stand-in, and
//! TARNQUIST_EXPLAIN_CASES the stand-in's answers (tests/bindings/explain_cases.txt) when the crate
//! is built away from its tree. Receipts, app ids and matches are compared with the C interface's
//! on tests/bindings/receipt_cases.txt (TARNQUIST_RECEIPT_CASES away from the tree): against the
//! library in receipts_give_what_the_c_interface_gives and match_gives_what_the_c_interface_gives,
//! which gorust-test.sh runs once more with the stand-in, on its answers in the same file.

use std::env;
use std::fs;
use std::process::Command;

use tarnquist::{
    app_id, compare, computer_id, explain, match_receipts, receipt, verify, version, Change, Error, Fault, Kind, Match,
    MatchError, MatchResult, Mode, Policy, State,
};

// Pinned by the golden tests: the office desktop in host mode, and a random first part.
const KNOWN: &str = "Y5TT-Lvnk-pMQU-Zfnt-YDpN-I4f0-6sGi-W9OY-MDA0-ZDNm";
const RANDOM: &str = "0412-0007-9998-1230-YDpP-m/iM-QDcL-teA/-MDBj-YjE4";

fn setting(name: &str) -> Option<String> {
    let value = env::var(name).ok().filter(|value| !value.is_empty());
    if value.is_none() {
        eprintln!("skipped: {} is not set", name);
    }
    value
}

fn program_line(program: &str, arguments: &[&str]) -> String {
    let out = Command::new(program)
        .args(arguments)
        .output()
        .expect("the installed program runs");
    assert!(
        out.status.success(),
        "{} {:?}: {:?}",
        program,
        arguments,
        out
    );
    let line = String::from_utf8(out.stdout).expect("the program prints text");
    line.strip_prefix("ComputerID: ")
        .and_then(|rest| rest.strip_suffix('\n'))
        .unwrap_or_else(|| panic!("{} {:?} printed {:?}", program, arguments, line))
        .to_string()
}

#[test]
fn computer_id_is_the_programs_in_both_modes() {
    let program = match setting("TARNQUIST_PROGRAM") {
        Some(program) => program,
        None => return,
    };
    for (mode, arguments) in [(Mode::Host, &[][..]), (Mode::Adapter, &["-m"][..])] {
        let expected = program_line(&program, arguments);
        let got = computer_id(mode);
        if expected == "Cannot get ComputerID" {
            assert_eq!(got, Err(Error::Unavailable), "{:?}", mode);
        } else if &expected[40..44] == "MDBj" {
            // The random group, and the check field over it, differ from call to call; the
            // second part and the flags do not.
            match got {
                Err(Error::RandomIdentifier(identifier)) => {
                    assert_eq!(identifier[19..44], expected[19..44]);
                    assert_eq!(verify(&identifier), Ok(12), "{}", identifier);
                }
                other => panic!("{:?}: {:?}; the program printed {}", mode, other, expected),
            }
        } else {
            assert_eq!(got, Ok(expected), "{:?}", mode);
        }
    }
}

#[test]
fn explain_names_the_programs_host_identifier() {
    let program = match setting("TARNQUIST_PROGRAM") {
        Some(program) => program,
        None => return,
    };
    let expected = program_line(&program, &[]);
    let report = explain(false, false).expect("a report");
    assert!(report.starts_with("{\"schema\":\"tarnquist-report/1\",\"values\":\"masked\""), "{}", report);
    if expected != "Cannot get ComputerID" && &expected[40..44] != "MDBj" {
        assert!(report.contains(&format!("\"identifier\":\"{}\"", expected)), "{}", report);
    }
    let text = explain(true, true).expect("a text report");
    assert!(text.starts_with("tarnquist report (tarnquist-report/1), values shown whole"), "{}", text);
}

#[test]
fn version_is_the_librarys() {
    let text = version();
    let numbers: Vec<&str> = text.split('.').collect();
    assert!(
        numbers.len() == 3
            && numbers
                .iter()
                .all(|n| !n.is_empty() && n.bytes().all(|b| b.is_ascii_digit())),
        "{}",
        text
    );
}

#[test]
fn verify_and_compare_on_pinned_identifiers() {
    let line = format!("ComputerID: {}\n", KNOWN);
    for (text, flags) in [(KNOWN, 4), (line.as_str(), 4), (RANDOM, 12)] {
        assert_eq!(verify(text), Ok(flags), "{:?}", text);
    }
    let altered = format!("{}n", &KNOWN[..48]);
    for (text, error) in [
        (altered.as_str(), Error::Check),
        (&KNOWN[..48], Error::Malformed),
        ("Cannot get ComputerID", Error::Unavailable),
    ] {
        let got = verify(text);
        assert_eq!(got, Err(error), "{:?}", text);
        assert!(!got.unwrap_err().to_string().is_empty());
    }
    assert_eq!(compare(KNOWN, KNOWN), Ok(Match::FIRST | Match::SECOND));
    let random = compare(RANDOM, RANDOM).expect("a random identifier is valid");
    assert!(!random.first() && random.second(), "{:?}", random);
    assert_eq!(compare(KNOWN, "nonsense").map_err(|e| e.status()), Err(-5));
}

// The library reads text up to its first NUL byte; a text that holds one must not be judged by
// the identifier in front of it.
#[test]
fn text_with_a_nul_byte_is_malformed() {
    assert_eq!(
        verify(&format!("{}\0trailing", KNOWN)),
        Err(Error::Malformed)
    );
    let altered = format!("{}n", &KNOWN[..48]);
    let with_nul = format!("{}\0", KNOWN);
    for (a, b, error) in [
        ("\0", KNOWN, Error::Malformed),
        (KNOWN, with_nul.as_str(), Error::Malformed),
        // The first invalid identifier's error comes first, as the library gives it.
        (altered.as_str(), with_nul.as_str(), Error::Check),
    ] {
        assert_eq!(compare(a, b), Err(error), "{:?} {:?}", a, b);
    }
}

fn unquote(line: &str) -> Option<String> {
    let inner = line.strip_prefix('"')?.strip_suffix('"')?;
    let mut text = String::new();
    let mut chars = inner.chars();
    while let Some(c) = chars.next() {
        text.push(if c != '\\' {
            c
        } else {
            match chars.next()? {
                'n' => '\n',
                'r' => '\r',
                't' => '\t',
                other => other,
            }
        });
    }
    Some(text)
}

// The same inputs as the C library, the same answers: the shared table, with the library's own
// answers worked out now by the reference program.
#[test]
fn same_answers_as_the_c_library() {
    let reference = match setting("TARNQUIST_REFERENCE") {
        Some(reference) => reference,
        None => return,
    };
    let cases_file = env::var("TARNQUIST_CASES").unwrap_or_else(|_| {
        concat!(
            env!("CARGO_MANIFEST_DIR"),
            "/../../tests/bindings/cases.txt"
        )
        .to_string()
    });
    let cases: Vec<String> = fs::read_to_string(&cases_file)
        .expect("the shared cases")
        .lines()
        .map(|line| line.trim_end_matches('\r'))
        .filter(|line| !line.starts_with('#') && !line.trim().is_empty())
        .map(|line| unquote(line).unwrap_or_else(|| panic!("{}: {:?}", cases_file, line)))
        .collect();
    let out = Command::new(&reference)
        .arg(&cases_file)
        .output()
        .expect("the reference program runs");
    assert!(out.status.success(), "{}: {:?}", reference, out);
    let answers = String::from_utf8(out.stdout).expect("text");
    let lines: Vec<&str> = answers.lines().collect();
    assert_eq!(
        lines.len(),
        cases.len() + cases.len() * cases.len(),
        "answers for {} cases",
        cases.len()
    );
    let mut mismatches = Vec::new();
    for line in lines {
        let fields: Vec<&str> = line.split(' ').collect();
        let numbers: Vec<i64> = fields[1..]
            .iter()
            .map(|f| f.parse().unwrap_or_else(|_| panic!("{:?}", line)))
            .collect();
        let (want_status, want_value) = (numbers[numbers.len() - 2], numbers[numbers.len() - 1]);
        let texts: Vec<&str> = numbers[..numbers.len() - 2]
            .iter()
            .map(|&i| cases[i as usize].as_str())
            .collect();
        // The binding's answer in the reference's terms: verify's 0 and 1 are both success.
        let got = match fields[0] {
            "verify" => verify(texts[0]).map(i64::from),
            "compare" => compare(texts[0], texts[1]).map(|m| i64::from(m.bits())),
            _ => panic!("{:?}", line),
        };
        let want = if want_status < 0 {
            Err(want_status)
        } else {
            Ok(want_value)
        };
        if got.clone().map_err(|e| i64::from(e.status())) != want {
            mismatches.push(format!(
                "{}: the binding gives {:?} on {:?}",
                line, got, texts
            ));
        }
    }
    assert!(mismatches.is_empty(), "{}", mismatches.join("\n"));
}

// The report's flags as explain takes them (full, text), and the C interface's number for them.
const FLAG_COMBINATIONS: [(bool, bool, u32); 4] = [(false, false, 0), (true, false, 1), (false, true, 2), (true, true, 3)];

// What `reference explain FLAGS` got from the C interface: the report, or the error's status.
fn c_interface_report(reference: &str, flags: u32) -> Result<String, String> {
    let out = Command::new(reference)
        .args(["explain", &flags.to_string()])
        .output()
        .expect("the reference program runs");
    assert!(out.status.success(), "{} explain {}: {:?}", reference, flags, out);
    let newline = out.stdout.iter().position(|&b| b == b'\n').expect("a first line");
    let head = String::from_utf8_lossy(&out.stdout[..newline]).into_owned();
    let numbers: Vec<i64> = head.split(' ').map(|f| f.parse().unwrap_or_else(|_| panic!("{:?}", head))).collect();
    let report = &out.stdout[newline + 1..];
    assert_eq!((numbers.len(), report.len() as i64), (2, numbers[1]), "{:?}", head);
    if numbers[0] != 0 {
        return Err(format!("status {}", numbers[0]));
    }
    Ok(String::from_utf8(report.to_vec()).expect("an ASCII report"))
}

fn binding_report(full: bool, text: bool) -> Result<String, String> {
    explain(full, text).map_err(|error| match error {
        Error::RandomIdentifier(_) => format!("status {} as a RandomIdentifier", error.status()),
        _ => format!("status {}", error.status()),
    })
}

// An identifier whose first part is the random group: four groups of digits, flags field MDBj.
fn is_random_identifier(window: &[u8]) -> bool {
    let base64 = |b: u8| b.is_ascii_alphanumeric() || b == b'+' || b == b'/';
    (0..49).all(|j| match j {
        _ if j % 5 == 4 => window[j] == b'-',
        0..=18 => window[j].is_ascii_digit(),
        40..=43 => window[j] == b"MDBj"[j - 40],
        _ => base64(window[j]),
    })
}

// The random group and the check field over it, drawn afresh by each computation, as '#'.
fn without_random_group(report: Result<String, String>) -> Result<String, String> {
    report.map(|text| {
        let mut bytes = text.into_bytes();
        let mut i = 0;
        while i + 49 <= bytes.len() {
            if !is_random_identifier(&bytes[i..i + 49]) {
                i += 1;
                continue;
            }
            for j in (0..19).chain(45..49) {
                if bytes[i + j] != b'-' {
                    bytes[i + j] = b'#';
                }
            }
            i += 49;
        }
        String::from_utf8(bytes).expect("ASCII")
    })
}

fn shown(report: &Result<String, String>) -> String {
    match report {
        Ok(text) if text.len() > 300 => format!("report of {} bytes: {:?}...", text.len(), &text[..300]),
        other => format!("{:?}", other),
    }
}

#[test]
fn explain_gives_what_the_c_interface_gives() {
    if version() == "0.0.0-fake" {
        explain_as_the_stand_in();
        return;
    }
    let reference = match setting("TARNQUIST_REFERENCE") {
        Some(reference) => reference,
        None => return,
    };
    for (full, text, flags) in FLAG_COMBINATIONS {
        // Each call computes the report afresh: compared only when the machine gave the same
        // report just before and just after the binding's call.
        let compared = (0..5).any(|_| {
            let before = without_random_group(c_interface_report(&reference, flags));
            let got = without_random_group(binding_report(full, text));
            let after = without_random_group(c_interface_report(&reference, flags));
            if before != after {
                return false;
            }
            assert!(matches!(&before, Ok(report) if !report.is_empty()), "flags {}: the library gave no report: {:?}", flags, before);
            assert!(got == before, "flags {}: the binding gives {}\nthe C interface {}", flags, shown(&got), shown(&before));
            true
        });
        assert!(compared, "flags {}: the library's report changed between two calls, five times running", flags);
    }
}

fn explain_as_the_stand_in() {
    let reference = env::var("TARNQUIST_FAKE_REFERENCE")
        .expect("the stand-in library is loaded: TARNQUIST_FAKE_REFERENCE names reference.c built with it");
    let cases_file = env::var("TARNQUIST_EXPLAIN_CASES").unwrap_or_else(|_| {
        concat!(env!("CARGO_MANIFEST_DIR"), "/../../tests/bindings/explain_cases.txt").to_string()
    });
    let cases = fs::read_to_string(&cases_file).expect("the stand-in's answers");
    let answers: Vec<&str> = cases.lines().map(str::trim).filter(|line| !line.is_empty() && !line.starts_with('#')).collect();
    assert!(answers.len() > 10, "{:?}", answers);
    let (mut reports, mut errors) = (0, 0);
    let mut mismatches = Vec::new();
    for answer in &answers {
        // Read by the stand-in at each call, and by the reference started here.
        env::set_var("TARNQUIST_FAKE_EXPLAIN", answer);
        for (full, text, flags) in FLAG_COMBINATIONS {
            let expected = c_interface_report(&reference, flags);
            if expected.is_ok() {
                reports += 1;
            } else {
                errors += 1;
            }
            let got = binding_report(full, text);
            if got != expected {
                mismatches.push(format!("{}, flags {}: the binding gives {}; the C interface {}", answer, flags, shown(&got), shown(&expected)));
            }
        }
    }
    env::remove_var("TARNQUIST_FAKE_EXPLAIN");
    assert!(mismatches.is_empty(), "{}", mismatches.join("\n"));
    assert!(reports > 0 && errors > 0, "{} reports and {} errors: both kinds are wanted", reports, errors);
}

// ---- Receipts, app ids and match beside the C interface ------------------------------------------

struct ReceiptTable {
    file: String,
    keys: Vec<Vec<u8>>,
    policies: Vec<(i64, i64)>,
    receipts: Vec<String>,
    fake_receipt: Vec<String>,
    fake_match: Vec<String>,
}

fn receipt_cases() -> ReceiptTable {
    let file = env::var("TARNQUIST_RECEIPT_CASES")
        .unwrap_or_else(|_| concat!(env!("CARGO_MANIFEST_DIR"), "/../../tests/bindings/receipt_cases.txt").to_string());
    let text = fs::read_to_string(&file).expect("the receipts' cases");
    let mut table = ReceiptTable { file: file.clone(), keys: vec![], policies: vec![], receipts: vec![], fake_receipt: vec![], fake_match: vec![] };
    for line in text.lines().map(|line| line.trim_end_matches('\r')) {
        if line.trim().is_empty() || line.starts_with('#') {
            continue;
        }
        let (word, rest) = line.split_once(' ').unwrap_or((line, ""));
        match word {
            "key" => table.keys.push(
                (0..rest.len() / 2).map(|i| u8::from_str_radix(&rest[2 * i..2 * i + 2], 16).expect("hexadecimal")).collect(),
            ),
            "policy" => {
                let numbers: Vec<i64> = rest.split(' ').map(|n| n.parse().expect("a number")).collect();
                table.policies.push((numbers[0], numbers[1]));
            }
            "receipt" => table.receipts.push(unquote(rest).unwrap_or_else(|| panic!("{}: {:?}", file, line))),
            "fake-receipt" => table.fake_receipt.push(rest.to_string()),
            "fake-match" => table.fake_match.push(rest.to_string()),
            _ => panic!("{}: {:?}", file, line),
        }
    }
    table
}

fn reference_lines(reference: &str, command: &str, file: &str) -> Vec<String> {
    let out = Command::new(reference).args([command, file]).output().expect("the reference program runs");
    assert!(out.status.success(), "{} {}: {:?}", reference, command, out);
    String::from_utf8(out.stdout).expect("UTF-8").lines().map(str::to_string).collect()
}

// The lines of `reference receipts`, through the crate: a receipt is given for status 0 and 1
// alike, an app id of status 1 as Error::RandomIdentifier.
fn keyed_answers(keys: &[Vec<u8>]) -> Vec<String> {
    let mut lines = Vec::new();
    for (k, key) in keys.iter().enumerate() {
        let calls: [(&str, fn(&[u8], Mode) -> Result<String, Error>); 2] = [("receipt", receipt), ("app-id", app_id)];
        for (what, call) in calls {
            for (name, mode) in [("host", Mode::Host), ("adapter", Mode::Adapter)] {
                let (status, text) = match call(key, mode) {
                    Ok(text) => (0, text),
                    Err(Error::RandomIdentifier(text)) => (1, text),
                    Err(error) => (error.status(), String::new()),
                };
                lines.push(format!("{} {} {} {} {}", what, k, name, status, text));
            }
        }
    }
    lines
}

// A line of `reference receipts` as the crate gives it: a receipt of status 1 as any other, and
// an app id of a random first part, which changes on every call, without its digits.
fn as_the_crate_gives(line: &str) -> String {
    let fields: Vec<&str> = line.splitn(5, ' ').collect();
    match (fields[0], fields[3]) {
        ("receipt", "1") => format!("{} {} {} 0 {}", fields[0], fields[1], fields[2], fields[4]),
        ("app-id", "1") => format!("{} {} {} 1 (random)", fields[0], fields[1], fields[2]),
        _ => line.to_string(),
    }
}

// The policy a (rule, least) of the table is, when the crate's Policy can say it: its rules are
// named, the counting ones take a u32, the others no least.
fn policy_of(rule: i64, least: i64) -> Option<Policy> {
    let k = u32::try_from(least).ok();
    match (rule, least) {
        (0, 0) => Some(Policy::Exact),
        (1, 0) => Some(Policy::EitherPart),
        (2, _) => k.map(Policy::DiskAndAdapters),
        (3, _) => k.map(Policy::Components),
        _ => None,
    }
}

// The lines of `reference match`, through the crate, for the policies it can say.
fn match_answers(receipts: &[String], policies: &[(i64, i64)]) -> Vec<String> {
    let mut lines = Vec::new();
    for (i, old) in receipts.iter().enumerate() {
        for (j, new) in receipts.iter().enumerate() {
            for (p, &(rule, least)) in policies.iter().enumerate() {
                let policy = match policy_of(rule, least) {
                    Some(policy) => policy,
                    None => continue,
                };
                let head = format!("match {} {} {}", i, j, p);
                lines.push(match match_receipts(old, new, policy) {
                    Err(MatchError { error, faulty }) => {
                        format!("{} {} {} 0 0 0 0 0 0 0 0 0 0 0", head, error.status(), faulty.map_or(0, Fault::number))
                    }
                    Ok(r) => {
                        let mut line = format!(
                            "{} 0 0 {} {} {} {} {} {} {} {} {} {} {}",
                            head,
                            i32::from(r.accepted),
                            r.parts.bits(),
                            r.kept,
                            r.added,
                            r.removed,
                            r.adapters_kept,
                            r.adapters_added,
                            r.adapters_removed,
                            r.processor.number(),
                            r.disk.number(),
                            r.changes.len()
                        );
                        for c in &r.changes {
                            line += &format!(" {}:{}:{}", c.kind.number(), c.change.number(), c.position);
                        }
                        line
                    }
                });
            }
        }
    }
    lines
}

fn expressible(lines: Vec<String>, policies: &[(i64, i64)]) -> Vec<String> {
    lines
        .into_iter()
        .filter(|line| {
            let p: usize = line.split(' ').nth(3).expect("a policy").parse().expect("a number");
            policy_of(policies[p].0, policies[p].1).is_some()
        })
        .collect()
}

fn same_lines(what: &str, got: &[String], want: &[String]) {
    let differences: Vec<String> = got
        .iter()
        .zip(want)
        .filter(|(g, w)| g != w)
        .take(10)
        .map(|(g, w)| format!("the binding gives {:?}\nthe C interface {:?}", g, w))
        .collect();
    assert!(differences.is_empty() && got.len() == want.len(), "{}: {} and {} lines\n{}", what, got.len(), want.len(), differences.join("\n"));
}

fn for_every_stand_in_answer(variable: &str, answers: &[String], command: &str, file: &str, binding: impl Fn() -> Vec<String>, as_given: impl Fn(Vec<String>) -> Vec<String>) {
    let reference = env::var("TARNQUIST_FAKE_REFERENCE")
        .expect("the stand-in library is loaded: TARNQUIST_FAKE_REFERENCE names reference.c built with it");
    assert!(answers.len() > 5, "{:?}", answers);
    for answer in answers {
        // Read by the stand-in at each call, and by the reference started here.
        env::set_var(variable, answer);
        let expected = as_given(reference_lines(&reference, command, file));
        assert!(!expected.is_empty());
        same_lines(&format!("{} {}", command, answer), &binding(), &expected);
    }
    env::remove_var(variable);
}

#[test]
fn receipts_give_what_the_c_interface_gives() {
    let table = receipt_cases();
    if version() == "0.0.0-fake" {
        for_every_stand_in_answer("TARNQUIST_FAKE_RECEIPT", &table.fake_receipt, "receipts", &table.file, || keyed_answers(&table.keys), |lines| {
            lines.iter().map(|line| if line.starts_with("receipt") { as_the_crate_gives(line) } else { line.clone() }).collect()
        });
        return;
    }
    let reference = match setting("TARNQUIST_REFERENCE") {
        Some(reference) => reference,
        None => return,
    };
    let given = |lines: Vec<String>| -> Vec<String> { lines.iter().map(|line| as_the_crate_gives(line)).collect() };
    // Each call reads the machine afresh: compared when it gave the same just before and after.
    for _ in 0..5 {
        let before = given(reference_lines(&reference, "receipts", &table.file));
        let got = given(keyed_answers(&table.keys));
        let after = given(reference_lines(&reference, "receipts", &table.file));
        if before != after {
            continue;
        }
        assert_eq!(before.len(), 4 * table.keys.len());
        // Keys too short: refused with the library's status, not by the crate.
        let empty = table.keys.iter().position(Vec::is_empty).expect("the empty key");
        assert!(before.contains(&format!("receipt {} host -4 ", empty)), "{:?}", before);
        same_lines("receipts", &got, &before);
        return;
    }
    panic!("the library's receipts changed between two calls, five times running");
}

#[test]
fn match_gives_what_the_c_interface_gives() {
    let table = receipt_cases();
    let binding = || match_answers(&table.receipts, &table.policies);
    if version() == "0.0.0-fake" {
        for_every_stand_in_answer("TARNQUIST_FAKE_MATCH", &table.fake_match, "match", &table.file, binding, |lines| expressible(lines, &table.policies));
        return;
    }
    let reference = match setting("TARNQUIST_REFERENCE") {
        Some(reference) => reference,
        None => return,
    };
    let expected = reference_lines(&reference, "match", &table.file);
    assert_eq!(expected.len(), table.receipts.len().pow(2) * table.policies.len());
    for outcome in ["0 0", "-5 1", "-5 2", "-6 1", "-4 3"] {
        assert!(expected.iter().any(|line| line.split(' ').skip(4).take(2).collect::<Vec<_>>().join(" ") == outcome), "{}", outcome);
    }
    same_lines("match", &binding(), &expressible(expected, &table.policies));
}

// Pinned by the golden tests: the laptop's receipt under the first vendor's key, with a USB adapter
// added, and under the second vendor's key.
const LAPTOP: &str = "tqr1.BAMD4T7aS1iL3GgMfYMiDDzlujoPjb_HVpb6hzbOB48b7mKS9RDFH3drnidFaA1AsPbh5Cefm7I9LvNqVK8MbQiGig";
const LAPTOP_USB: &str = "tqr1.BAME4T7aS7MmVtiTQpSPDDzlujoPjb_HVpb6hzbOB48b7mKS9RDFH3drnidFaA1AsPbh5Cefm7I9LvNqVK8M0VG3DiKfAfLLupcb";
const LAPTOP_KEY_B: &str = "tqr1.BAMDDH-NJmh1XgK61NUbCG4aPuReqrhkixj8x0YsLK7-Av4T-y_9ChmF5s0ayIPKRU_vAMvo-9x7an9fgV3ncIU9Kg";

#[test]
fn match_receipts_on_an_adapter_added() {
    assert_eq!(
        match_receipts(LAPTOP, LAPTOP_USB, Policy::Exact),
        Ok(MatchResult {
            accepted: false,
            parts: Match::SECOND,
            kept: 5,
            added: 1,
            removed: 0,
            adapters_kept: 3,
            adapters_added: 1,
            adapters_removed: 0,
            processor: State::Kept,
            disk: State::Kept,
            changes: vec![Change { kind: Kind::Adapter, change: State::Added, position: 3 }],
        })
    );
    // Beyond the C interface's int: more than any receipt holds, as its largest says.
    let most = match_receipts(LAPTOP, LAPTOP_USB, Policy::Components(u32::MAX));
    assert_eq!(most, match_receipts(LAPTOP, LAPTOP_USB, Policy::Components(i32::MAX as u32)));
    assert!(most.expect("accepted").accepted);
}

#[test]
fn match_receipts_refuses_in_the_librarys_order() {
    let changed = format!("{}B{}", &LAPTOP[..30], &LAPTOP[31..]);
    let (old_nul, new_nul) = (format!("{}\0", LAPTOP), format!("\0{}", LAPTOP));
    for (old, new, policy, error, faulty) in [
        // The library reads text up to its first NUL byte: such a text is refused, not judged by
        // the receipt in front of it.
        (old_nul.as_str(), LAPTOP, Policy::Exact, Error::Malformed, Some(Fault::Old)),
        (LAPTOP, new_nul.as_str(), Policy::Exact, Error::Malformed, Some(Fault::New)),
        // The old receipt's own fault comes first.
        (changed.as_str(), new_nul.as_str(), Policy::Exact, Error::Check, Some(Fault::Old)),
        (LAPTOP, LAPTOP_KEY_B, Policy::EitherPart, Error::Argument, Some(Fault::Keys)),
    ] {
        let got = match_receipts(old, new, policy);
        assert_eq!(got, Err(MatchError { error: error.clone(), faulty }), "{:?} {:?}", old, new);
        let refusal = got.unwrap_err();
        assert!(refusal.to_string().contains(&format!("(status {})", error.status())), "{}", refusal);
        assert_eq!(Error::from(refusal), error);
    }
}

#[test]
fn a_key_is_its_bytes() {
    let key = b"--tarnquist test key of vendor A!!--";
    let whole = receipt(&key[2..34], Mode::Host);
    assert!(whole.is_ok(), "{:?}", whole);
    assert_eq!(receipt(&key[2..34].to_vec(), Mode::Host), whole);
    for call in [receipt, app_id] {
        assert_eq!(call(&[], Mode::Host), Err(Error::Argument));
        assert_eq!(call(&key[..15], Mode::Adapter), Err(Error::Argument));
    }
}
