// SPDX-License-Identifier: MIT

package tarnquist

// Run against an installed libtarnquist (scripts/gorust-test.sh does): TARNQUIST_PROGRAM names the
// installed tarnquist program and TARNQUIST_REFERENCE the C library's answers on the shared inputs
// (tests/bindings/reference.c); the tests that need them skip without.

import (
	"bufio"
	"errors"
	"fmt"
	"os"
	"os/exec"
	"regexp"
	"strconv"
	"strings"
	"testing"
)

// Pinned by the golden tests: the office desktop in host mode, and a random first part.
const (
	known  = "Y5TT-Lvnk-pMQU-Zfnt-YDpN-I4f0-6sGi-W9OY-MDA0-ZDNm"
	random = "0412-0007-9998-1230-YDpP-m/iM-QDcL-teA/-MDBj-YjE4"
)

func statusOf(t *testing.T, err error) Status {
	t.Helper()
	var e *Error
	if !errors.As(err, &e) {
		t.Fatalf("%v (%T) is no *tarnquist.Error", err, err)
	}
	return e.Status
}

func programLine(t *testing.T, program string, arguments ...string) string {
	t.Helper()
	out, err := exec.Command(program, arguments...).Output()
	if err != nil {
		t.Fatalf("%s %v: %v", program, arguments, err)
	}
	line := string(out)
	if !strings.HasPrefix(line, "ComputerID: ") || !strings.HasSuffix(line, "\n") {
		t.Fatalf("%s %v printed %q", program, arguments, line)
	}
	return strings.TrimSuffix(strings.TrimPrefix(line, "ComputerID: "), "\n")
}

func TestComputerIDIsTheProgramsInBothModes(t *testing.T) {
	program := os.Getenv("TARNQUIST_PROGRAM")
	if program == "" {
		t.Skip("TARNQUIST_PROGRAM does not name the installed tarnquist program")
	}
	for _, c := range []struct {
		mode      Mode
		arguments []string
	}{{Host, nil}, {Adapter, []string{"-m"}}} {
		expected := programLine(t, program, c.arguments...)
		id, err := ComputerID(c.mode)
		switch {
		case expected == "Cannot get ComputerID":
			if !errors.Is(err, ErrUnavailable) || id != "" {
				t.Errorf("mode %d: %q, %v; the program cannot form one", c.mode, id, err)
			}
		case expected[40:44] == "MDBj":
			// The random group, and the check field over it, differ from call to call; the
			// second part and the flags do not.
			var r *RandomIdentifierError
			if !errors.As(err, &r) || id != "" || r.Identifier[19:44] != expected[19:44] {
				t.Errorf("mode %d: %q, %v; the program printed %s", c.mode, id, err, expected)
			} else if flags, verifyErr := Verify(r.Identifier); flags != 12 || verifyErr != nil {
				t.Errorf("mode %d: %s verifies as %d, %v", c.mode, r.Identifier, flags, verifyErr)
			}
		default:
			if err != nil || id != expected {
				t.Errorf("mode %d: %q, %v; the program printed %s", c.mode, id, err, expected)
			}
		}
	}
}

func TestExplainNamesTheProgramsHostIdentifier(t *testing.T) {
	program := os.Getenv("TARNQUIST_PROGRAM")
	if program == "" {
		t.Skip("TARNQUIST_PROGRAM does not name the installed tarnquist program")
	}
	expected := programLine(t, program)
	report, err := Explain(false)
	if err != nil {
		t.Fatalf("Explain: %v", err)
	}
	if report["schema"] != "tarnquist-report/1" || report["values"] != "masked" {
		t.Errorf("schema %v, values %v", report["schema"], report["values"])
	}
	host, _ := report["identifiers"].(map[string]any)["host"].(map[string]any)
	if expected != "Cannot get ComputerID" && expected[40:44] != "MDBj" && host["identifier"] != expected {
		t.Errorf("the report's host identifier is %v; the program printed %s", host["identifier"], expected)
	}
	text, err := ExplainText(true, true)
	if err != nil || !strings.HasPrefix(text, "tarnquist report (tarnquist-report/1), values shown whole") {
		t.Errorf("ExplainText: %q, %v", text, err)
	}
}

func TestComputerIDPassesAnUnknownModeToTheLibrary(t *testing.T) {
	id, err := ComputerID(Mode(7))
	if id != "" || !errors.Is(err, ErrArgument) || statusOf(t, err) != StatusArgument {
		t.Errorf("ComputerID(7) = %q, %v", id, err)
	}
}

func TestVersionIsTheLibrarys(t *testing.T) {
	if !regexp.MustCompile(`^\d+\.\d+\.\d+$`).MatchString(Version()) {
		t.Errorf("Version() = %q", Version())
	}
}

func TestVerifyAndCompareOnPinnedIdentifiers(t *testing.T) {
	for _, c := range []struct {
		text  string
		flags uint32
	}{{known, 4}, {"ComputerID: " + known + "\n", 4}, {random, 12}} {
		if flags, err := Verify(c.text); err != nil || flags != c.flags {
			t.Errorf("Verify(%q) = %d, %v; want %d", c.text, flags, err, c.flags)
		}
	}
	for _, c := range []struct {
		text string
		want error
	}{
		{known[:48] + "n", ErrCheck},
		{known[:48], ErrMalformed},
		{"Cannot get ComputerID", ErrUnavailable},
	} {
		flags, err := Verify(c.text)
		if flags != 0 || !errors.Is(err, c.want) || statusOf(t, err) != c.want.(*Error).Status {
			t.Errorf("Verify(%q) = %d, %v; want %v", c.text, flags, err, c.want)
		}
	}
	for _, c := range []struct {
		a, b string
		want Match
	}{{known, known, MatchFirst | MatchSecond}, {random, random, MatchSecond}} {
		if match, err := Compare(c.a, c.b); err != nil || match != c.want {
			t.Errorf("Compare(%q, %q) = %d, %v; want %d", c.a, c.b, match, err, c.want)
		}
	}
}

// The library reads text up to its first NUL byte; a text that holds one must not be judged by
// the identifier in front of it.
func TestTextWithANulByteIsMalformed(t *testing.T) {
	if flags, err := Verify(known + "\x00trailing"); !errors.Is(err, ErrMalformed) || flags != 0 {
		t.Errorf("Verify with a NUL byte = %d, %v", flags, err)
	}
	for _, c := range []struct {
		a, b string
		want error
	}{
		{"\x00" + known, known, ErrMalformed},
		{known, known + "\x00", ErrMalformed},
		// The first invalid identifier's error comes first, as the library gives it.
		{known[:48] + "n", known + "\x00", ErrCheck},
	} {
		if match, err := Compare(c.a, c.b); !errors.Is(err, c.want) || match != 0 {
			t.Errorf("Compare(%q, %q) = %d, %v; want %v", c.a, c.b, match, err, c.want)
		}
	}
}

func TestErrorsCarryTheirStatus(t *testing.T) {
	for _, c := range []struct {
		status   int
		sentinel error
	}{
		{-1, ErrUnavailable}, {-5, ErrMalformed}, {-6, ErrCheck},
		{-7, ErrRecursive}, // named before the installed library knows it
		{-42, nil},         // unknown: still an error, with its number
	} {
		err := statusError(c.status)
		if statusOf(t, err) != Status(c.status) || !strings.Contains(err.Error(), fmt.Sprintf("status %d", c.status)) {
			t.Errorf("status %d gave %v", c.status, err)
		}
		if c.sentinel != nil && !errors.Is(err, c.sentinel) {
			t.Errorf("status %d is not %v", c.status, c.sentinel)
		}
		if errors.Is(err, ErrRandom) {
			t.Errorf("status %d is taken for the random one", c.status)
		}
	}
	err := error(&RandomIdentifierError{random})
	if !errors.Is(err, ErrRandom) || statusOf(t, err) != StatusRandom || !strings.Contains(err.Error(), random) {
		t.Errorf("random identifier error: %v", err)
	}
}

// The same inputs as the C library, the same answers: the shared table, with the library's own
// answers worked out now by the reference program.
func TestSameAnswersAsTheCLibrary(t *testing.T) {
	reference := os.Getenv("TARNQUIST_REFERENCE")
	if reference == "" {
		t.Skip("TARNQUIST_REFERENCE does not name the C reference program (tests/bindings/reference.c)")
	}
	const casesFile = "../../tests/bindings/cases.txt"
	cases := readCases(t, casesFile)
	out, err := exec.Command(reference, casesFile).Output()
	if err != nil {
		t.Fatalf("%s: %v", reference, err)
	}
	lines := strings.Split(strings.TrimSuffix(string(out), "\n"), "\n")
	if want := len(cases) + len(cases)*len(cases); len(lines) != want {
		t.Fatalf("the reference gave %d answers for %d cases; want %d", len(lines), len(cases), want)
	}
	// The binding's answer in the reference's terms: the library's status, and the value only
	// when the status is not an error. Verify's 0 and 1 are both success with the flags.
	answer := func(value uint32, err error) (int, uint32) {
		if err != nil {
			return int(statusOf(t, err)), 0
		}
		return 0, value
	}
	for _, line := range lines {
		f := strings.Fields(line)
		n := func(i int) int {
			v, convErr := strconv.Atoi(f[i])
			if convErr != nil {
				t.Fatalf("reference line %q", line)
			}
			return v
		}
		var status int
		var value uint32
		switch f[0] {
		case "verify":
			status, value = answer(Verify(cases[n(1)]))
		case "compare":
			match, cmpErr := Compare(cases[n(1)], cases[n(2)])
			status, value = answer(uint32(match), cmpErr)
		default:
			t.Fatalf("reference line %q", line)
		}
		wantStatus := n(len(f) - 2)
		if wantStatus > 0 {
			wantStatus = 0
		}
		if status != wantStatus || value != uint32(n(len(f)-1)) {
			t.Errorf("%s: the binding gives status %d, value %d; inputs %q", line, status, value, casesOf(cases, f))
		}
	}
}

func casesOf(cases []string, f []string) []string {
	var texts []string
	for _, field := range f[1 : len(f)-2] {
		i, _ := strconv.Atoi(field)
		texts = append(texts, cases[i])
	}
	return texts
}

func readCases(t *testing.T, path string) []string {
	t.Helper()
	file, err := os.Open(path)
	if err != nil {
		t.Fatal(err)
	}
	defer file.Close()
	var cases []string
	scanner := bufio.NewScanner(file)
	for scanner.Scan() {
		line := strings.TrimRight(scanner.Text(), "\r")
		if strings.HasPrefix(line, "#") || strings.TrimSpace(line) == "" {
			continue
		}
		text, err := strconv.Unquote(line)
		if err != nil {
			t.Fatalf("%s: %q: %v", path, line, err)
		}
		cases = append(cases, text)
	}
	if err := scanner.Err(); err != nil {
		t.Fatal(err)
	}
	return cases
}
