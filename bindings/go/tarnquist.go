// SPDX-License-Identifier: MIT

// Package tarnquist gives the Computer ID of this machine, computed in-process by libtarnquist,
// and checks identifiers that customers send.
//
//	id, err := tarnquist.ComputerID(tarnquist.Host)   // or tarnquist.Adapter
//	flags, err := tarnquist.Verify(line)              // 2, 4 or 12
//	match, err := tarnquist.Compare(id, licensed)     // MatchFirst | MatchSecond
//
// Every failure is an *Error carrying the library's status; compare it with errors.Is against
// ErrUnavailable, ErrMalformed, ErrCheck and the others. A random first part (no network adapter
// could be read) is a *RandomIdentifierError, which carries the identifier: it changes on every
// call, so it must never be bound to a licence.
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
	capacity := C.size_t(64 * 1024)
	for attempt := 0; attempt < 3; attempt++ {
		buffer := make([]C.char, capacity)
		size := capacity
		status := C.tarnquist_explain(flags, &buffer[0], &size)
		if status == C.TARNQUIST_E_BUFFER {
			// The machine may have grown between two tries: the size asked for with room to
			// spare, and never less than the buffer just refused (a zero-length one has no
			// first byte to hand over).
			if grown := size + size/4; grown > capacity {
				capacity = grown
			}
			continue
		}
		if status != C.TARNQUIST_OK {
			return "", statusError(int(status))
		}
		return C.GoStringN(&buffer[0], C.int(size)), nil
	}
	return "", statusError(int(C.TARNQUIST_E_BUFFER))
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
