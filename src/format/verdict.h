#pragma once
// Verdicts on identifiers that tarnquist printed, and their comparison: the checks that
// tarnquist-check and the library's verify and compare share.
//
// An identifier is ten fields of four characters joined by '-' (49 characters):
//   first part (4 fields)  Base64 groups of the adapter digest, or the random group: four
//                          numbers 0000-9998 (only with the flags field MDBj)
//   second part (4 fields) Base64 groups of the filtered adapter digest or the host digest
//   flags field            MDAy, MDA0 or MDBj: where the two parts came from
//   check field            Base64 of the check sum of the first three fields, as tarnquist
//                          makes it (encode_hex_field of computer_id_check_sum)
// Digests of real sources always hold 16 Base64 characters, so shorter groups are not accepted.

#include <cstddef>
#include <cstdint>

#include "format/identifier.h"
#include "format/line.h"


// Input read from the standard input at most: far more than any identifier line.
constexpr std::size_t CHECK_INPUT_SIZE = 4096;

enum class CheckFault {
    none,
    empty,                // nothing but blanks
    zero_byte,            // the input holds a zero byte
    input_too_long,       // more input than CHECK_INPUT_SIZE bytes
    no_identifier,        // tarnquist's own line "Cannot get ComputerID"
    field_too_short,      // a '-' where a field still needed a character
    field_too_long,       // a character where a '-' belongs
    not_base64,           // a character outside A-Z a-z 0-9 + /
    too_short,            // the text ends before the check field is complete
    too_long,             // text after the check field
    unknown_flags,        // a flags field other than MDAy, MDA0, MDBj
    random_not_digits,    // MDBj, but a first-part character is not a decimal digit
    random_out_of_range,  // MDBj, but a first-part number is 9999
    check_mismatch,       // the check field does not match the first three fields
};

struct IdentifierVerdict {
    CheckFault fault;
    std::size_t position;        // 1-based character of the identifier the fault is at; 0: none
    std::uint32_t source_flags;  // 2, 4 or 12 once the flags field is read; 0 before
    char identifier[IDENTIFIER_LENGTH + 16];  // the identifier without prefix and blanks, cut to fit
    std::size_t identifier_length;            // its full length, even when cut
    char expected_check[8];  // the check field the first three fields call for, once computed
    char problem[160];       // the fault in words; empty when valid
};

// Checks text: an identifier alone or a whole "ComputerID: ..." line, with blanks and line
// ends around it. length is the text's size in bytes (a zero byte inside is a fault). Fills
// verdict; returns true when the identifier is valid.
bool check_identifier(const char* text, std::size_t length, IdentifierVerdict* verdict);

// The text between the blanks and line ends around a terminated text, found however many of
// them there are, in *start and *length; false when that text is longer than CHECK_INPUT_SIZE
// bytes. Reads past CHECK_INPUT_SIZE bytes only while it reads blanks.
bool trim_terminated_text(const char* text, const char** start, std::size_t* length);

// What the two parts of an identifier with these source flags were made from.
const char* first_part_source(std::uint32_t source_flags);
const char* second_part_source(std::uint32_t source_flags);

// Bits of compare_identifiers' answer.
constexpr unsigned MATCH_FIRST_PART = 1;   // the same first part, and neither is a random group
constexpr unsigned MATCH_SECOND_PART = 2;  // the same second part, from the same kind of source

// Compares two identifiers that check_identifier found valid. A random group never matches:
// it says nothing about the machine it was drawn on.
unsigned compare_identifiers(const IdentifierVerdict& a, const IdentifierVerdict& b);
