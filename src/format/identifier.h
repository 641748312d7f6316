#pragma once
// The identifier's format: the source flags, the flags and check fields, and the joining of the
// parts. Pure text work, with no platform layer, shared by the program, tarnquist-check and the
// library.
//
// An identifier is the first part, the second part, the flags field and the check field joined
// by '-'. The flags field is the Base64 of the source flags as "%03x"; the check field is the
// Base64 of the first three hexadecimal digits of the check sum of everything before it.

#include <cstddef>
#include <cstdint>

// Bits of the source flags: where the two parts came from.
constexpr std::uint32_t FLAG_SECOND_FILTERED = 2;  // second part: the filtered adapter source
constexpr std::uint32_t FLAG_SECOND_HOST = 4;      // second part: the host source
constexpr std::uint32_t FLAG_RANDOM_FIRST = 8;     // first part: the random group

// The three values the flags can take in a formed identifier.
constexpr std::uint32_t SOURCE_FLAGS_FILTERED = FLAG_SECOND_FILTERED;
constexpr std::uint32_t SOURCE_FLAGS_HOST = FLAG_SECOND_HOST;
constexpr std::uint32_t SOURCE_FLAGS_RANDOM = FLAG_RANDOM_FIRST | FLAG_SECOND_HOST;

constexpr std::size_t HEX_TEXT_SIZE = 32;
constexpr std::size_t FIELD_SIZE = 512;

// The check sum of the joined text of an identifier: every byte read as a signed 8-bit value,
// widened, masked to 12 bits and added. Not reduced itself, so it may exceed 0xfff.
std::uint32_t computer_id_check_sum(const char* joined);

// Writes value with "%03x" into hex (HEX_TEXT_SIZE bytes) and the Base64 of its first three
// characters, with the encoder's line end, into encoded (FIELD_SIZE bytes). Returns the
// number of characters in encoded.
std::uint64_t encode_hex_field(std::uint32_t value, char* hex, char* encoded);

// Joins the first part, the second part (both without line ends), the flags field of flags and
// the check field into result, which holds size bytes. The text ends with the line end that the
// check field brings. Returns false, with result untouched, when the joined text or the whole
// would not fit.
bool join_computer_id(const char* first, const char* second, std::uint32_t flags, char* result, std::size_t size);
