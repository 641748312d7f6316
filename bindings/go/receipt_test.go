// SPDX-License-Identifier: MIT

package tarnquist

// Receipt, AppID and MatchReceipts beside what the C interface gives on the inputs of
// tests/bindings/receipt_cases.txt, worked out now by tests/bindings/reference.c (`reference
// receipts|match FILE`): against the library, TARNQUIST_REFERENCE built with it; against the
// stand-in (tests/bindings/fake_library.c loaded in the library's place, as scripts/gorust-test.sh
// runs these tests once more), TARNQUIST_FAKE_REFERENCE built with the stand-in, on each of its
// answers in the same file.

import (
	"bufio"
	"encoding/hex"
	"errors"
	"fmt"
	"os"
	"os/exec"
	"regexp"
	"strconv"
	"strings"
	"testing"
)

type receiptTable struct {
	keys        [][]byte
	policies    []Policy
	receipts    []string
	fakeReceipt []string
	fakeMatch   []string
}

func receiptCasesFile() string {
	if path := os.Getenv("TARNQUIST_RECEIPT_CASES"); path != "" {
		return path
	}
	return "../../tests/bindings/receipt_cases.txt"
}

func readReceiptCases(t *testing.T) receiptTable {
	t.Helper()
	file, err := os.Open(receiptCasesFile())
	if err != nil {
		t.Fatal(err)
	}
	defer file.Close()
	var table receiptTable
	for scanner := bufio.NewScanner(file); scanner.Scan(); {
		line := strings.TrimRight(scanner.Text(), "\r")
		if strings.TrimSpace(line) == "" || strings.HasPrefix(line, "#") {
			continue
		}
		word, rest, _ := strings.Cut(line, " ")
		var err error
		switch word {
		case "key":
			var key []byte
			key, err = hex.DecodeString(rest)
			table.keys = append(table.keys, key)
		case "policy":
			var rule, least int
			_, err = fmt.Sscanf(rest, "%d %d", &rule, &least)
			table.policies = append(table.policies, Policy{Rule(rule), least})
		case "receipt":
			var text string
			text, err = strconv.Unquote(rest)
			table.receipts = append(table.receipts, text)
		case "fake-receipt":
			table.fakeReceipt = append(table.fakeReceipt, rest)
		case "fake-match":
			table.fakeMatch = append(table.fakeMatch, rest)
		default:
			err = errors.New("unknown line")
		}
		if err != nil {
			t.Fatalf("%s: %q: %v", receiptCasesFile(), line, err)
		}
	}
	return table
}

func referenceLines(t *testing.T, reference, command string) []string {
	t.Helper()
	out, err := exec.Command(reference, command, receiptCasesFile()).Output()
	if err != nil {
		t.Fatalf("%s %s: %v", reference, command, err)
	}
	return strings.Split(strings.TrimSuffix(string(out), "\n"), "\n")
}

// keyedAnswers gives the lines of `reference receipts` through the package: a receipt is given for
// status 0 and 1 alike (the reference's 1 is read as 0), an app id of status 1 as a
// *RandomIdentifierError.
func keyedAnswers(t *testing.T, keys [][]byte) []string {
	var lines []string
	for k, key := range keys {
		for _, what := range []struct {
			name string
			call func([]byte, Mode) (string, error)
		}{{"receipt", Receipt}, {"app-id", AppID}} {
			for _, mode := range []struct {
				name string
				mode Mode
			}{{"host", Host}, {"adapter", Adapter}} {
				text, err := what.call(key, mode.mode)
				status := 0
				var random *RandomIdentifierError
				if errors.As(err, &random) {
					status, text = int(StatusRandom), random.Identifier
				} else if err != nil {
					status = int(statusOf(t, err))
				}
				lines = append(lines, fmt.Sprintf("%s %d %s %d %s", what.name, k, mode.name, status, text))
			}
		}
	}
	return lines
}

var randomReceiptStatus = regexp.MustCompile(`^(receipt \d+ \w+) 1 `)

// An app id of a random first part changes on every call.
var randomAppID = regexp.MustCompile(`^(app-id \d+ \w+ 1 tqa1-)[0-9a-f]{64}$`)

func asThePackageGives(lines []string) []string {
	given := make([]string, len(lines))
	for i, line := range lines {
		given[i] = randomAppID.ReplaceAllString(randomReceiptStatus.ReplaceAllString(line, "$1 0 "), "${1}(random)")
	}
	return given
}

// matchAnswers gives the lines of `reference match` through the package.
func matchAnswers(t *testing.T, receipts []string, policies []Policy) []string {
	var lines []string
	for i, oldReceipt := range receipts {
		for j, newReceipt := range receipts {
			for p, policy := range policies {
				head := fmt.Sprintf("match %d %d %d", i, j, p)
				r, err := MatchReceipts(oldReceipt, newReceipt, policy)
				var e *MatchError
				if errors.As(err, &e) {
					lines = append(lines, fmt.Sprintf("%s %d %d 0 0 0 0 0 0 0 0 0 0 0", head, e.Status, e.Faulty))
					continue
				} else if err != nil {
					t.Fatalf("%s: %v (%T) is no *MatchError", head, err, err)
				}
				accepted := 0
				if r.Accepted {
					accepted = 1
				}
				line := fmt.Sprintf("%s 0 0 %d %d %d %d %d %d %d %d %d %d %d", head, accepted, r.Parts, r.Kept, r.Added, r.Removed,
					r.AdaptersKept, r.AdaptersAdded, r.AdaptersRemoved, r.Processor, r.Disk, len(r.Changes))
				for _, c := range r.Changes {
					line += fmt.Sprintf(" %d:%d:%d", c.Kind, c.Change, c.Position)
				}
				lines = append(lines, line)
			}
		}
	}
	return lines
}

// sameLines reports the first lines that differ, and whether the counts do.
func sameLines(t *testing.T, what string, got, want []string) {
	t.Helper()
	shown := 0
	for i := 0; i < len(got) && i < len(want) && shown < 10; i++ {
		if got[i] != want[i] {
			t.Errorf("%s: the binding gives %q\nthe C interface %q", what, got[i], want[i])
			shown++
		}
	}
	if len(got) != len(want) {
		t.Errorf("%s: the binding gives %d lines, the C interface %d", what, len(got), len(want))
	}
}

func TestReceiptsAndAppIDsGiveWhatTheCInterfaceGives(t *testing.T) {
	table := readReceiptCases(t)
	if Version() == "0.0.0-fake" {
		forEveryStandInAnswer(t, "TARNQUIST_FAKE_RECEIPT", table.fakeReceipt, "receipts", func() []string {
			return keyedAnswers(t, table.keys)
		}, asThePackageGives)
		return
	}
	reference := os.Getenv("TARNQUIST_REFERENCE")
	if reference == "" {
		t.Skip("TARNQUIST_REFERENCE does not name the C reference program (tests/bindings/reference.c)")
	}
	// Each call reads the machine afresh: compared when it gave the same just before and after.
	for attempt := 0; attempt < 5; attempt++ {
		before := asThePackageGives(referenceLines(t, reference, "receipts"))
		got := asThePackageGives(keyedAnswers(t, table.keys))
		after := asThePackageGives(referenceLines(t, reference, "receipts"))
		if strings.Join(before, "\n") != strings.Join(after, "\n") {
			continue
		}
		if len(before) != 4*len(table.keys) {
			t.Fatalf("%d lines for %d keys", len(before), len(table.keys))
		}
		// Keys too short: refused with the library's status, not by the package.
		if empty := len(table.keys) - 1; len(table.keys[empty]) != 0 || before[4*empty] != fmt.Sprintf("receipt %d host -4 ", empty) {
			t.Errorf("the last key is not the empty one refused: %q", before[4*empty])
		}
		sameLines(t, "receipts", got, before)
		return
	}
	t.Error("the library's receipts changed between two calls, five times running")
}

func TestMatchGivesWhatTheCInterfaceGives(t *testing.T) {
	table := readReceiptCases(t)
	binding := func() []string { return matchAnswers(t, table.receipts, table.policies) }
	if Version() == "0.0.0-fake" {
		forEveryStandInAnswer(t, "TARNQUIST_FAKE_MATCH", table.fakeMatch, "match", binding, func(lines []string) []string { return lines })
		return
	}
	reference := os.Getenv("TARNQUIST_REFERENCE")
	if reference == "" {
		t.Skip("TARNQUIST_REFERENCE does not name the C reference program (tests/bindings/reference.c)")
	}
	expected := referenceLines(t, reference, "match")
	outcomes := map[string]bool{}
	for _, line := range expected {
		outcomes[strings.Join(strings.Fields(line)[4:6], " ")] = true
	}
	for _, outcome := range []string{"0 0", "-5 1", "-5 2", "-6 1", "-4 3", "-4 0"} {
		if !outcomes[outcome] {
			t.Errorf("no match of status and fault %s in the table", outcome)
		}
	}
	sameLines(t, "match", binding(), expected)
}

func forEveryStandInAnswer(t *testing.T, variable string, answers []string, command string, binding func() []string,
	asGiven func([]string) []string) {
	reference := os.Getenv("TARNQUIST_FAKE_REFERENCE")
	if reference == "" {
		t.Fatal("the stand-in library is loaded, but TARNQUIST_FAKE_REFERENCE does not name reference.c built with it")
	}
	if len(answers) < 5 {
		t.Fatalf("only %d answers: %v", len(answers), answers)
	}
	for _, answer := range answers {
		// Read by the stand-in at each call, and by the reference started here.
		os.Setenv(variable, answer)
		sameLines(t, command+" "+answer, binding(), asGiven(referenceLines(t, reference, command)))
	}
	os.Unsetenv(variable)
}

// Pinned by the golden tests: the laptop's receipt under the first vendor's key, with a USB adapter
// added, and under the second vendor's key.
const (
	laptop     = "tqr1.BAMD4T7aS1iL3GgMfYMiDDzlujoPjb_HVpb6hzbOB48b7mKS9RDFH3drnidFaA1AsPbh5Cefm7I9LvNqVK8MbQiGig"
	laptopUSB  = "tqr1.BAME4T7aS7MmVtiTQpSPDDzlujoPjb_HVpb6hzbOB48b7mKS9RDFH3drnidFaA1AsPbh5Cefm7I9LvNqVK8M0VG3DiKfAfLLupcb"
	laptopKeyB = "tqr1.BAMDDH-NJmh1XgK61NUbCG4aPuReqrhkixj8x0YsLK7-Av4T-y_9ChmF5s0ayIPKRU_vAMvo-9x7an9fgV3ncIU9Kg"
)

func TestMatchReceiptsOnAnAdapterAdded(t *testing.T) {
	result, err := MatchReceipts(laptop, laptopUSB, Policy{Rule: PolicyExact})
	want := "{Accepted:false Parts:2 Kept:5 Added:1 Removed:0 AdaptersKept:3 AdaptersAdded:1 AdaptersRemoved:0 Processor:0 Disk:0 Changes:[{Kind:3 Change:1 Position:3}]}"
	if got := fmt.Sprintf("%+v", result); err != nil || got != want {
		t.Errorf("MatchReceipts = %s, %v; want %s", got, err, want)
	}
	// Beyond the C interface's int: more than any receipt holds, as its largest says.
	huge, hugeErr := MatchReceipts(laptop, laptopUSB, Policy{PolicyComponents, 1 << 40})
	largest, largestErr := MatchReceipts(laptop, laptopUSB, Policy{PolicyComponents, 1<<31 - 1})
	if hugeErr != nil || largestErr != nil || fmt.Sprint(huge) != fmt.Sprint(largest) || !huge.Accepted {
		t.Errorf("least 1<<40: %+v, %v; least 1<<31-1: %+v, %v", huge, hugeErr, largest, largestErr)
	}
}

func TestMatchReceiptsRefusesInTheLibrarysOrder(t *testing.T) {
	for _, c := range []struct {
		old, new string
		policy   Policy
		want     error
		faulty   Fault
	}{
		// The library reads text up to its first NUL byte: such a text is refused, not judged by
		// the receipt in front of it.
		{laptop + "\x00", laptop, Policy{Rule: PolicyExact}, ErrMalformed, FaultOld},
		{laptop, "\x00" + laptop, Policy{Rule: PolicyExact}, ErrMalformed, FaultNew},
		// The old receipt's own fault comes first, and a refused policy before either.
		{laptop[:30] + "B" + laptop[31:], laptop + "\x00", Policy{Rule: PolicyExact}, ErrCheck, FaultOld},
		{laptop + "\x00", laptop, Policy{PolicyComponents, -1 << 40}, ErrArgument, FaultNone},
		{laptop, laptop, Policy{Rule(1 << 40), 0}, ErrArgument, FaultNone},
		{laptop, laptopKeyB, Policy{Rule: PolicyEitherPart}, ErrArgument, FaultKeys},
	} {
		result, err := MatchReceipts(c.old, c.new, c.policy)
		var e *MatchError
		if !errors.As(err, &e) || !errors.Is(err, c.want) || e.Faulty != c.faulty || statusOf(t, err) != c.want.(*Error).Status ||
			result.Changes != nil || !strings.Contains(err.Error(), fmt.Sprintf("(faulty %d)", c.faulty)) {
			t.Errorf("MatchReceipts(%q, %q, %+v) = %+v, %v; want %v, faulty %d", c.old, c.new, c.policy, result, err, c.want, c.faulty)
		}
	}
}

func TestAKeyIsItsBytes(t *testing.T) {
	key := []byte("--tarnquist test key of vendor A!!--")
	whole, err := Receipt(key[2:34], Host)
	if err != nil {
		t.Fatalf("Receipt: %v", err)
	}
	copied := append([]byte(nil), key[2:34]...)
	if again, againErr := Receipt(copied, Host); again != whole || againErr != nil {
		t.Errorf("a slice into a longer array gives %q, a copy %q, %v", whole, again, againErr)
	}
	for _, call := range []func([]byte, Mode) (string, error){Receipt, AppID} {
		for _, empty := range [][]byte{nil, {}} {
			if text, err := call(empty, Host); text != "" || !errors.Is(err, ErrArgument) {
				t.Errorf("an empty key gives %q, %v", text, err)
			}
		}
		if text, err := call(copied, Mode(7)); text != "" || !errors.Is(err, ErrArgument) {
			t.Errorf("an unknown mode gives %q, %v", text, err)
		}
	}
}
