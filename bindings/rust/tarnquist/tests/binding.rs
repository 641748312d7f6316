// SPDX-License-Identifier: MIT
//! Run against an installed libtarnquist (scripts/gorust-test.sh does): TARNQUIST_PROGRAM names the
//! installed tarnquist program, TARNQUIST_REFERENCE the C library's answers on the shared inputs
//! (tests/bindings/reference.c) and TARNQUIST_CASES those inputs when the crate is built away from
//! its tree; the tests that need them say so and pass without. The report is compared with the
//! C interface's too: scripts/gorust-test.sh runs explain_gives_what_the_c_interface_gives once
//! more with tests/bindings/fake_library.c loaded in the library's place, and then
//! TARNQUIST_FAKE_REFERENCE names reference.c built with that stand-in, and
//! TARNQUIST_EXPLAIN_CASES the stand-in's answers (tests/bindings/explain_cases.txt) when the crate
//! is built away from its tree.

use std::env;
use std::fs;
use std::process::Command;

use tarnquist::{compare, computer_id, explain, verify, version, Error, Match, Mode};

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
