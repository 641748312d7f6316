// SPDX-License-Identifier: MIT

// Package tarnquist gives the Computer ID of this machine, computed in-process by libtarnquist,
// and checks identifiers that customers send.
//
//	id, err := tarnquist.ComputerID(tarnquist.Host)   // or tarnquist.Adapter
//	flags, err := tarnquist.Verify(line)              // 2, 4 or 12
//	match, err := tarnquist.Compare(id, licensed)     // MatchFirst | MatchSecond
//
//	receipt, err := tarnquist.Receipt(vendorKey, tarnquist.Host) // this machine's components, keyed
//	result, err := tarnquist.MatchReceipts(stored, receipt, tarnquist.Policy{Rule: tarnquist.PolicyDiskAndAdapters, Least: 1})
//	appID, err := tarnquist.AppID(vendorKey, tarnquist.Host)     // "tqa1-...", this vendor's alone
//
// Every failure is an *Error carrying the library's status; compare it with errors.Is against
// ErrUnavailable, ErrMalformed, ErrCheck and the others. A random first part (no network adapter
// could be read) is a *RandomIdentifierError, which carries the identifier: it changes on every
// call, so it must never be bound to a licence. AppID gives it too, with the app id; Receipt then
// gives a receipt that lists no adapter. MatchReceipts's errors are *MatchError, which names the
// receipt at fault and unwraps to the *Error of its status.
//
// The library is found through pkg-config (tarnquist.pc) when the package is built, and loaded as
// libtarnquist.so.1 by the system's loader when the program starts.
//
// The module, like the library, is under the MIT licence: its text is the LICENSE file at the root
// of the tarnquist sources, two folders above this one.
package tarnquist

/*
#cgo pkg-config: tarnquist
#include <stdlib.h>
#include <tarnquist/tarnquist.h>

// Room for any identifier and its terminator. Headers that name this size give it; older ones
// promise that 64 bytes always suffice.
#ifdef TARNQUIST_ID_SIZE
enum { tarnquist_go_id_size = TARNQUIST_ID_SIZE };
#else
enum { tarnquist_go_id_size = 64 };
#endif
*/
import "C"

import (
	"encoding/json"
	"fmt"
	"strings"
	"unsafe"
)

// Mode selects how the identifier's second part is chosen.
type Mode int

const (
	// Host is the program's default: the first disk's serial number as second part.
	Host Mode = C.TARNQUIST_HOST
	// Adapter is the program's --mac mode: one chosen adapter's address, the disk when there is none.
	Adapter Mode = C.TARNQUIST_ADAPTER
)

// Status is a status number of the library.
type Status int

const (
	StatusOK          Status = C.TARNQUIST_OK
	StatusRandom      Status = C.TARNQUIST_RANDOM
	StatusUnavailable Status = C.TARNQUIST_E_UNAVAILABLE
	StatusBuffer      Status = C.TARNQUIST_E_BUFFER
	StatusSystem      Status = C.TARNQUIST_E_SYSTEM
	StatusArgument    Status = C.TARNQUIST_E_ARGUMENT
	StatusMalformed   Status = C.TARNQUIST_E_MALFORMED
	StatusCheck       Status = C.TARNQUIST_E_CHECK
	// StatusRecursive: called from inside the library's own callback. Newer libraries return it;
	// its number is fixed, so it is named here whether or not the installed header has it.
	StatusRecursive Status = -7
)

// Match holds the bits of Compare's answer.
type Match uint32

const (
	// MatchFirst: the same first part, the same network adapters (a random group never matches).
	MatchFirst Match = C.TARNQUIST_MATCH_FIRST
	// MatchSecond: the same second part, from the same kind of source.
	MatchSecond Match = C.TARNQUIST_MATCH_SECOND
)

// Error is a status of the library other than success.
type Error struct {
	Status Status
}

func (e *Error) Error() string {
	return fmt.Sprintf("tarnquist: %s (status %d)", C.GoString(C.tarnquist_status_text(C.int(e.Status))), int(e.Status))
}

// Is makes errors.Is(err, ErrCheck) and the like true for any *Error with the same status.
func (e *Error) Is(target error) bool {
	t, ok := target.(*Error)
	return ok && t.Status == e.Status
}

// The errors the library returns, one per status, for errors.Is. A status this package does not
// know still comes back as an *Error carrying its number.
var (
	ErrRandom      = &Error{StatusRandom}
	ErrUnavailable = &Error{StatusUnavailable}
	ErrBuffer      = &Error{StatusBuffer}
	ErrSystem      = &Error{StatusSystem}
	ErrArgument    = &Error{StatusArgument}
	ErrMalformed   = &Error{StatusMalformed}
	ErrCheck       = &Error{StatusCheck}
	ErrRecursive   = &Error{StatusRecursive}
)

// RandomIdentifierError is ComputerID's answer when the identifier's first part is the random
// group that stands in for missing network adapters. Identifier holds it; errors.Is(err,
// ErrRandom) is true, and errors.As finds an *Error with StatusRandom.
type RandomIdentifierError struct {
	Identifier string
}

func (e *RandomIdentifierError) Error() string {
	return ErrRandom.Error() + ": " + e.Identifier
}

func (e *RandomIdentifierError) Unwrap() error { return ErrRandom }

func statusError(status int) error {
	return &Error{Status(status)}
}

// ComputerID computes this machine's identifier in mode, reading the machine afresh: the text the
// program prints after "ComputerID: ". It returns "" with every error, a *RandomIdentifierError
// among them.
func ComputerID(mode Mode) (string, error) {
	var buffer [C.tarnquist_go_id_size]C.char
	identifier, status, size := compute(mode, buffer[:])
	if status == C.TARNQUIST_E_BUFFER && size > C.size_t(len(buffer)) {
		// A later library's longer identifier: it said how much room it needs.
		identifier, status, _ = compute(mode, make([]C.char, size))
	}
	switch status {
	case C.TARNQUIST_OK:
		return identifier, nil
	case C.TARNQUIST_RANDOM:
		return "", &RandomIdentifierError{identifier}
	}
	return "", statusError(int(status))
}

func compute(mode Mode, buffer []C.char) (string, C.int, C.size_t) {
	size := C.size_t(len(buffer))
	status := C.tarnquist_computer_id(C.int(mode), &buffer[0], &size, nil)
	if status != C.TARNQUIST_OK && status != C.TARNQUIST_RANDOM {
		return "", status, size
	}
	return C.GoStringN(&buffer[0], C.int(size)), status, size
}

// cString hands text to the library, which reads up to the first NUL byte: text that holds one
// is refused as malformed rather than judged by its beginning.
func cString(text string) (*C.char, error) {
	if strings.IndexByte(text, 0) >= 0 {
		return nil, ErrMalformed
	}
	return C.CString(text), nil
}

// Verify checks an identifier, bare or as the whole "ComputerID: ..." line, and returns its flags
// value: 2 (second part from one chosen adapter), 4 (from the disk) or 12 (random first part,
// disk). A random first part is valid here; only ComputerID treats it as an error.
func Verify(text string) (uint32, error) {
	identifier, err := cString(text)
	if err != nil {
		return 0, err
	}
	defer C.free(unsafe.Pointer(identifier))
	var flags C.uint
	status := C.tarnquist_verify(identifier, &flags)
	if status < 0 {
		return 0, statusError(int(status))
	}
	return uint32(flags), nil
}

// Compare tells which parts of two valid identifiers name the same machine. With an invalid one it
// returns the error of the first that is not valid.
func Compare(a, b string) (Match, error) {
	first, err := cString(a)
	if err != nil {
		return 0, err
	}
	defer C.free(unsafe.Pointer(first))
	second, err := cString(b)
	if err != nil {
		// The library reports the first invalid identifier, so a's own error comes first.
		if _, aErr := Verify(a); aErr != nil {
			return 0, aErr
		}
		return 0, err
	}
	defer C.free(unsafe.Pointer(second))
	var matched C.uint
	status := C.tarnquist_compare(first, second, &matched)
	if status < 0 {
		return 0, statusError(int(status))
	}
	return Match(matched), nil
}

// Version is the library's version text.
func Version() string {
	return C.GoString(C.tarnquist_version())
}

// Report flags of Explain.
const (
	explainFull = 1
	explainText = 2
)

// ExplainText returns the report of what the library read and decided (docs/report.md): the JSON
// document of the schema "tarnquist-report/1", or the same facts as text for a person with text.
// Network addresses and the disk's serial number are masked unless full.
func ExplainText(full, text bool) (string, error) {
	flags := C.uint(0)
	if full {
		flags |= explainFull
	}
	if text {
		flags |= explainText
	}
	status, report := fetchText(func(buffer *C.char, size *C.size_t) C.int {
		return C.tarnquist_explain(flags, buffer, size)
	}, 64*1024)
	// A report comes with success alone.
	if status != C.TARNQUIST_OK {
		return "", statusError(int(status))
	}
	return report, nil
}

// fetchText gives the status and text of call(buffer, size), asked again, three times in all,
// while the library answers that the buffer is too small; the text is empty unless the status is
// OK or RANDOM.
func fetchText(call func(buffer *C.char, size *C.size_t) C.int, capacity C.size_t) (C.int, string) {
	for attempt := 0; attempt < 3; attempt++ {
		buffer := make([]C.char, capacity)
		size := capacity
		status := call(&buffer[0], &size)
		if status == C.TARNQUIST_E_BUFFER {
			// What it is made of may have grown between two tries: the size asked for with room
			// to spare, and never less than the buffer just refused (a zero-length one has no
			// first byte to hand over).
			if grown := size + size/4; grown > capacity {
				capacity = grown
			}
			continue
		}
		if status != C.TARNQUIST_OK && status != C.TARNQUIST_RANDOM {
			return status, ""
		}
		return status, C.GoStringN(&buffer[0], C.int(size))
	}
	return C.TARNQUIST_E_BUFFER, ""
}

// Explain returns the report as its parsed JSON document.
func Explain(full bool) (map[string]any, error) {
	text, err := ExplainText(full, false)
	if err != nil {
		return nil, err
	}
	var report map[string]any
	if err := json.Unmarshal([]byte(text), &report); err != nil {
		return nil, err
	}
	return report, nil
}

// keyedText calls tarnquist_receipt or tarnquist_app_id with the key's bytes as they are (zero
// bytes and all; an empty key reaches the library, which refuses it).
func keyedText(key []byte, capacity C.size_t, call func(key unsafe.Pointer, keySize C.size_t, buffer *C.char, size *C.size_t) C.int) (C.int, string) {
	var bytes unsafe.Pointer
	if len(key) > 0 {
		bytes = unsafe.Pointer(&key[0])
	}
	return fetchText(func(buffer *C.char, size *C.size_t) C.int {
		return call(bytes, C.size_t(len(key)), buffer, size)
	}, capacity)
}

// Receipt computes this machine's identifier in mode, reading the machine afresh, and returns its
// receipt under key (docs/receipt.md): "tqr1." and printable ASCII, to be stored whole and
// compared with MatchReceipts. key is the vendor's own, any bytes, at least 16 of them. Without
// network adapters it is a receipt all the same: it lists no adapter, and its first part never
// matches.
func Receipt(key []byte, mode Mode) (string, error) {
	flags := C.uint(0)
	if mode == Adapter {
		flags = C.TARNQUIST_RECEIPT_ADAPTER
	} else if mode != Host {
		// Refused by the library as an unknown flag.
		flags = ^C.uint(0)
	}
	status, receipt := keyedText(key, C.TARNQUIST_RECEIPT_SIZE, func(key unsafe.Pointer, keySize C.size_t, buffer *C.char, size *C.size_t) C.int {
		return C.tarnquist_receipt(key, keySize, flags, buffer, size)
	})
	if status != C.TARNQUIST_OK && status != C.TARNQUIST_RANDOM {
		return "", statusError(int(status))
	}
	return receipt, nil
}

// AppID computes this machine's identifier in mode for the holder of key: "tqa1-" and 64
// hexadecimal digits, equal under one key exactly when the Computer IDs are, sharing nothing under
// two keys. A random first part is a *RandomIdentifierError carrying the app id, which then
// changes on every call.
func AppID(key []byte, mode Mode) (string, error) {
	status, appID := keyedText(key, C.TARNQUIST_APP_ID_SIZE, func(key unsafe.Pointer, keySize C.size_t, buffer *C.char, size *C.size_t) C.int {
		return C.tarnquist_app_id(key, keySize, C.int(mode), buffer, size)
	})
	switch status {
	case C.TARNQUIST_OK:
		return appID, nil
	case C.TARNQUIST_RANDOM:
		return "", &RandomIdentifierError{appID}
	}
	return "", statusError(int(status))
}

// Rule is the rule of a Policy.
type Rule int

const (
	// PolicyExact: both parts match, and no component was added or removed.
	PolicyExact Rule = C.TARNQUIST_POLICY_EXACT
	// PolicyEitherPart: at least one of the identifier's two parts matches.
	PolicyEitherPart Rule = C.TARNQUIST_POLICY_EITHER_PART
	// PolicyDiskAndAdapters: disk 0 kept, and at least Least of the adapters.
	PolicyDiskAndAdapters Rule = C.TARNQUIST_POLICY_DISK_AND_ADAPTERS
	// PolicyComponents: at least Least components kept, of any kind ("k of n").
	PolicyComponents Rule = C.TARNQUIST_POLICY_COMPONENTS
)

// Policy decides whether a new receipt still names the machine of an old one. A Least larger than
// the old receipt holds asks for all it holds; a negative one, or an unknown rule, is refused by
// the library (ErrArgument).
type Policy struct {
	Rule  Rule
	Least int
}

// State is what became of a component from the old receipt to the new; a later library may give
// a number this package does not name.
type State int

const (
	StateKept     State = C.TARNQUIST_KEPT
	StateAdded    State = C.TARNQUIST_ADDED    // in the new receipt only
	StateRemoved  State = C.TARNQUIST_REMOVED  // in the old receipt only
	StateReplaced State = C.TARNQUIST_REPLACED // the disk or processor: another one in its place
	StateAbsent   State = C.TARNQUIST_ABSENT   // the disk or processor: in neither receipt
)

// Kind is the kind of a component.
type Kind int

const (
	KindProcessor Kind = C.TARNQUIST_COMPONENT_PROCESSOR
	KindDisk      Kind = C.TARNQUIST_COMPONENT_DISK
	KindAdapter   Kind = C.TARNQUIST_COMPONENT_ADAPTER // a network adapter whose address is in the first part
)

// Fault says which receipt kept MatchReceipts from comparing.
type Fault int

const (
	FaultNone Fault = C.TARNQUIST_FAULT_NONE // neither: a policy the library refused
	FaultOld  Fault = C.TARNQUIST_FAULT_OLD  // the old receipt is not one
	FaultNew  Fault = C.TARNQUIST_FAULT_NEW  // the new receipt is not one
	FaultKeys Fault = C.TARNQUIST_FAULT_KEYS // both are, but made under different keys
)

// Change is one component added or removed: its kind, StateAdded or StateRemoved, and its place
// among the components of its kind in the receipt that holds it (the new one for an added
// component, the old one for a removed one; 0 for the disk and the processor).
type Change struct {
	Kind     Kind
	Change   State
	Position int
}

// MatchResult is what MatchReceipts found.
type MatchResult struct {
	Accepted        bool  // the policy accepts the new receipt
	Parts           Match // the parts that would still match, as Compare would say
	Kept            int   // components in both receipts
	Added           int   // in the new one only (a replaced disk counts one added, one removed)
	Removed         int   // in the old one only
	AdaptersKept    int
	AdaptersAdded   int
	AdaptersRemoved int
	Processor       State
	Disk            State
	Changes         []Change // processor first, then disk, then adapters
}

// MatchError is MatchReceipts's error: the library's status, and the receipt that kept it from
// comparing. It unwraps to the *Error of its status, so errors.Is(err, ErrMalformed) holds.
type MatchError struct {
	Status Status
	Faulty Fault
}

func (e *MatchError) Error() string {
	return fmt.Sprintf("%s (faulty %d)", statusError(int(e.Status)).Error(), int(e.Faulty))
}

func (e *MatchError) Unwrap() error { return statusError(int(e.Status)) }

// receiptText hands a receipt to the library. A NUL byte would end it early: it goes as a byte
// that no receipt holds, so that the library refuses the text as malformed, in its own order (a
// refused policy first, the old receipt before the new).
func receiptText(text string) *C.char {
	return C.CString(strings.ReplaceAll(text, "\x00", "\x01"))
}

// clampInt gives a least beyond the C interface's int as the nearest it can hold, which the
// library judges the same: more than any receipt holds, or negative.
func clampInt(n int) C.int {
	const largest, smallest = 1<<31 - 1, -1 << 31
	if n > largest {
		return largest
	}
	if n < smallest {
		return smallest
	}
	return C.int(n)
}

// MatchReceipts compares a stored receipt with a new one of the same key and judges the new one
// by policy. It reads nothing of the machine: a server calls it on what its clients send.
func MatchReceipts(oldReceipt, newReceipt string, policy Policy) (MatchResult, error) {
	oldText, newText := receiptText(oldReceipt), receiptText(newReceipt)
	defer C.free(unsafe.Pointer(oldText))
	defer C.free(unsafe.Pointer(newText))
	cPolicy := C.tarnquist_policy{rule: C.int(clampInt(int(policy.Rule))), least: clampInt(policy.Least)}
	var result C.tarnquist_match_result
	result.size = C.size_t(unsafe.Sizeof(result))
	status := C.tarnquist_match(oldText, newText, &cPolicy, &result)
	if status != C.TARNQUIST_OK {
		return MatchResult{}, &MatchError{Status(status), Fault(result.faulty)}
	}
	count := int(result.change_count)
	if count < 0 {
		count = 0
	} else if count > len(result.changes) {
		count = len(result.changes)
	}
	changes := make([]Change, count)
	for i := range changes {
		c := result.changes[i]
		changes[i] = Change{Kind(c.kind), State(c.change), int(c.position)}
	}
	return MatchResult{
		Accepted:        result.accepted != 0,
		Parts:           Match(result.parts),
		Kept:            int(result.kept),
		Added:           int(result.added),
		Removed:         int(result.removed),
		AdaptersKept:    int(result.adapters_kept),
		AdaptersAdded:   int(result.adapters_added),
		AdaptersRemoved: int(result.adapters_removed),
		Processor:       State(result.processor),
		Disk:            State(result.disk),
		Changes:         changes,
	}, nil
}
