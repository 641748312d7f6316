// SPDX-License-Identifier: MIT

package tarnquist

// The report beside what the C interface gives on the same flags, worked out now by
// tests/bindings/reference.c (`reference explain FLAGS`): against the library, TARNQUIST_REFERENCE
// built with it; against the stand-in (tests/bindings/fake_library.c loaded in the library's
// place, as scripts/gorust-test.sh runs this test once more), TARNQUIST_FAKE_REFERENCE built with
// the stand-in, on each answer of tests/bindings/explain_cases.txt.

import (
	"bufio"
	"bytes"
	"encoding/json"
	"errors"
	"fmt"
	"os"
	"os/exec"
	"reflect"
	"regexp"
	"strconv"
	"strings"
	"testing"
)

// The report's flags as ExplainText takes them, and the C interface's number for them.
var flagCombinations = []struct {
	full, text bool
	flags      int
}{{false, false, 0}, {true, false, 1}, {false, true, 2}, {true, true, 3}}

// An identifier whose first part is the random group; the check field over it changes with it.
var randomGroup = regexp.MustCompile(`[0-9]{4}-[0-9]{4}-[0-9]{4}-[0-9]{4}-((?:[A-Za-z0-9+/]{4}-){4}MDBj-)[A-Za-z0-9+/]{4}`)

// A report as one side gives it: the report's text and, from Explain, its parsed document; or
// the error's status, with what else is wrong with the error.
type reportOutcome struct {
	status int
	text   string
	parsed map[string]any
	fault  string
}

func (o reportOutcome) String() string {
	if o.status != 0 || o.fault != "" {
		return fmt.Sprintf("status %d %s", o.status, o.fault)
	}
	text := o.text
	if len(text) > 300 {
		text = text[:300] + "..."
	}
	return fmt.Sprintf("report of %d bytes: %q", len(o.text), text)
}

// What `reference explain FLAGS` got from the C interface, with the document parsed as Explain
// parses it.
func cInterfaceReport(t *testing.T, reference string, flags int) reportOutcome {
	t.Helper()
	out, err := exec.Command(reference, "explain", strconv.Itoa(flags)).Output()
	if err != nil {
		t.Fatalf("%s explain %d: %v", reference, flags, err)
	}
	head, report, _ := bytes.Cut(out, []byte("\n"))
	var status, length int
	if _, err := fmt.Sscanf(string(head), "%d %d", &status, &length); err != nil || len(report) != length {
		t.Fatalf("%s explain %d: %q, then %d bytes", reference, flags, head, len(report))
	}
	if status != 0 {
		return reportOutcome{status: status}
	}
	o := reportOutcome{text: string(report)}
	if flags&explainText == 0 {
		if err := json.Unmarshal(report, &o.parsed); err != nil {
			t.Fatalf("%s explain %d: %v", reference, flags, err)
		}
	}
	return o
}

func bindingError(err error) reportOutcome {
	var e *Error
	var r *RandomIdentifierError
	switch {
	case errors.As(err, &r):
		return reportOutcome{status: int(StatusRandom), fault: "as a *RandomIdentifierError"}
	case errors.As(err, &e):
		return reportOutcome{status: int(e.Status)}
	}
	return reportOutcome{fault: fmt.Sprintf("%v (%T) is no *tarnquist.Error", err, err)}
}

// The binding's report: ExplainText, and Explain as well for the JSON document.
func bindingReport(full, text bool) reportOutcome {
	report, err := ExplainText(full, text)
	if err != nil {
		return bindingError(err)
	}
	o := reportOutcome{text: report}
	if !text {
		if o.parsed, err = Explain(full); err != nil {
			return bindingError(err)
		}
	}
	return o
}

func withoutRandomGroup(value any) any {
	switch v := value.(type) {
	case string:
		return randomGroup.ReplaceAllString(v, "####-####-####-####-${1}####")
	case []any:
		masked := make([]any, len(v))
		for i, item := range v {
			masked[i] = withoutRandomGroup(item)
		}
		return masked
	case map[string]any:
		masked := make(map[string]any, len(v))
		for key, item := range v {
			masked[key] = withoutRandomGroup(item)
		}
		return masked
	case reportOutcome:
		v.text = randomGroup.ReplaceAllString(v.text, "####-####-####-####-${1}####")
		if v.parsed != nil {
			v.parsed = withoutRandomGroup(v.parsed).(map[string]any)
		}
		return v
	}
	return value
}

func sameOutcome(a, b reportOutcome) bool {
	return a.status == b.status && a.fault == b.fault && a.text == b.text && reflect.DeepEqual(a.parsed, b.parsed)
}

func explainAnswers(t *testing.T) []string {
	t.Helper()
	path := os.Getenv("TARNQUIST_EXPLAIN_CASES")
	if path == "" {
		path = "../../tests/bindings/explain_cases.txt"
	}
	file, err := os.Open(path)
	if err != nil {
		t.Fatal(err)
	}
	defer file.Close()
	var answers []string
	for scanner := bufio.NewScanner(file); scanner.Scan(); {
		line := strings.TrimSpace(scanner.Text())
		if line != "" && !strings.HasPrefix(line, "#") {
			answers = append(answers, line)
		}
	}
	return answers
}

func TestExplainGivesWhatTheCInterfaceGives(t *testing.T) {
	if Version() == "0.0.0-fake" {
		explainAsTheStandIn(t)
		return
	}
	reference := os.Getenv("TARNQUIST_REFERENCE")
	if reference == "" {
		t.Skip("TARNQUIST_REFERENCE does not name the C reference program (tests/bindings/reference.c)")
	}
	for _, c := range flagCombinations {
		// Each call computes the report afresh: compared only when the machine gave the same
		// report just before and just after the binding's calls.
		compared := false
		for attempt := 0; attempt < 5 && !compared; attempt++ {
			before := withoutRandomGroup(cInterfaceReport(t, reference, c.flags)).(reportOutcome)
			got := withoutRandomGroup(bindingReport(c.full, c.text)).(reportOutcome)
			after := withoutRandomGroup(cInterfaceReport(t, reference, c.flags)).(reportOutcome)
			if !sameOutcome(before, after) {
				continue
			}
			compared = true
			if before.status != 0 || before.text == "" {
				t.Errorf("flags %d: the library gave no report: %v", c.flags, before)
			} else if !sameOutcome(got, before) {
				t.Errorf("flags %d: the binding gives %v\nthe C interface %v", c.flags, got, before)
			}
		}
		if !compared {
			t.Errorf("flags %d: the library's report changed between two calls, five times running", c.flags)
		}
	}
}

func explainAsTheStandIn(t *testing.T) {
	reference := os.Getenv("TARNQUIST_FAKE_REFERENCE")
	if reference == "" {
		t.Fatal("the stand-in library is loaded, but TARNQUIST_FAKE_REFERENCE does not name reference.c built with it")
	}
	answers := explainAnswers(t)
	if len(answers) < 10 {
		t.Fatalf("only %d answers: %v", len(answers), answers)
	}
	reports, failures := 0, 0
	for _, answer := range answers {
		// Read by the stand-in at each call, and by the reference started here.
		os.Setenv("TARNQUIST_FAKE_EXPLAIN", answer)
		for _, c := range flagCombinations {
			expected := cInterfaceReport(t, reference, c.flags)
			if expected.status == 0 {
				reports++
			} else {
				failures++
			}
			if got := bindingReport(c.full, c.text); !sameOutcome(got, expected) {
				t.Errorf("%s, flags %d: the binding gives %v\nthe C interface %v", answer, c.flags, got, expected)
			}
		}
	}
	os.Unsetenv("TARNQUIST_FAKE_EXPLAIN")
	if reports == 0 || failures == 0 {
		t.Errorf("the stand-in gave %d reports and %d errors: both kinds are wanted", reports, failures)
	}
}
