// SPDX-License-Identifier: MIT
//! Run against an installed libtarnquist (scripts/gorust-test.sh does): TARNQUIST_PROGRAM names the
//! installed tarnquist program, TARNQUIST_REFERENCE the C library's answers on the shared inputs
//! (tests/bindings/reference.c) and TARNQUIST_CASES those inputs when the crate is built away from
//! its tree; the tests that need them say so and pass without.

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
