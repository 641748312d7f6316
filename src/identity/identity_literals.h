#pragma once
// The scrambled texts of the identity sources. Each use site has its own literal and seed,
// even where two texts read the same. The formats are part of the identifier's format: a
// change to any of them changes every identifier already handed out.

#include "scramble/literal.h"

// Group formats of the digests: 16 character arguments. The first character written is the
// first argument, so an empty source text gives an empty (unavailable) digest; the last
// character is the line end that the driver drops.
inline constexpr auto DIGEST_FORMAT_ADAPTERS =
    make_scrambled_literal("%c%c%c%c-%c%c%c%c-%c%c%c%c-%c%c%c%c\n", 0x91);
inline constexpr auto DIGEST_FORMAT_FILTERED_ADAPTERS =
    make_scrambled_literal("%c%c%c%c-%c%c%c%c-%c%c%c%c-%c%c%c%c\n", 0x2B);
inline constexpr auto DIGEST_FORMAT_HOST =
    make_scrambled_literal("%c%c%c%c-%c%c%c%c-%c%c%c%c-%c%c%c%c\n", 0xE4);

// The source text: the six folded bytes as twelve hexadecimal digits.
inline constexpr auto FOLD_FORMAT = make_scrambled_literal("%02X%02X%02X%02X%02X%02X", 0x47);

// The processor's identification could not be read (on a system that offers no way to it):
// reported by the processor entry that every source shares, with the system's error number.
inline constexpr auto PROCESSOR_READ_FAILURE_FORMAT =
    make_scrambled_literal("Reading the processor's identification failed with error %u", 0xA6);

// The entry formats write six values as two hexadecimal digits each.
namespace adapter_literals {
inline constexpr auto USER_ENTRY_FORMAT = make_scrambled_literal("%02x%02x%02x%02x%02x%02x", 0x1D);
inline constexpr auto PROCESSOR_ENTRY_FORMAT = make_scrambled_literal("%02X%02X%02X%02X%02X%02X", 0xC8);
inline constexpr auto ADDRESS_ENTRY_FORMAT = make_scrambled_literal("%02X%02X%02X%02X%02X%02X", 0x63);
inline constexpr auto ADAPTER_BUFFER_FAILURE_TEXT =
    make_scrambled_literal("Cannot allocate memory for the network adapter query.", 0xB2);
inline constexpr auto ADAPTER_QUERY_FAILURE_FORMAT =
    make_scrambled_literal("Query of the network adapters failed with error %u", 0x0F);
inline constexpr auto ADAPTER_NO_DATA_TEXT =
    make_scrambled_literal("\tError: the system reports no network adapter at all.", 0x74);
inline constexpr auto NO_ADAPTER_ADDRESS_TEXT = make_scrambled_literal("No usable network adapter address.", 0xD9);
}  // namespace adapter_literals

namespace filtered_literals {
inline constexpr auto USER_ENTRY_FORMAT = make_scrambled_literal("%02x%02x%02x%02x%02x%02x", 0x8A);
inline constexpr auto PROCESSOR_ENTRY_FORMAT = make_scrambled_literal("%02X%02X%02X%02X%02X%02X", 0x36);
inline constexpr auto ADDRESS_ENTRY_FORMAT = make_scrambled_literal("%02X%02X%02X%02X%02X%02X", 0xF1);
inline constexpr auto ADAPTER_BUFFER_FAILURE_TEXT =
    make_scrambled_literal("Cannot allocate memory for the network adapter query.", 0x58);
inline constexpr auto ADAPTER_QUERY_FAILURE_FORMAT =
    make_scrambled_literal("Query of the network adapters failed with error %u", 0xE9);
inline constexpr auto ADAPTER_NO_DATA_TEXT =
    make_scrambled_literal("\tError: the system reports no network adapter at all.", 0x22);
inline constexpr auto NO_ADAPTER_ADDRESS_TEXT = make_scrambled_literal("No usable network adapter address.", 0x6D);
}  // namespace filtered_literals

namespace host_literals {
inline constexpr auto USER_ENTRY_FORMAT = make_scrambled_literal("%02x%02x%02x%02x%02x%02x", 0x4F);
inline constexpr auto PROCESSOR_ENTRY_FORMAT = make_scrambled_literal("%02X%02X%02X%02X%02X%02X", 0x9B);
inline constexpr auto DISK_SERIAL_FAILURE_TEXT = make_scrambled_literal("No serial number for the disk", 0x13);
inline constexpr auto DISK_READ_FAILURE_FORMAT = make_scrambled_literal("Reading the disks failed with error %u", 0x5B);
}  // namespace host_literals

static_assert(DIGEST_FORMAT_ADAPTERS.length == 36 && DIGEST_FORMAT_FILTERED_ADAPTERS.length == 36 &&
              DIGEST_FORMAT_HOST.length == 36 && FOLD_FORMAT.length == 24);
static_assert(adapter_literals::ADAPTER_BUFFER_FAILURE_TEXT.length == 53 &&
              adapter_literals::ADAPTER_QUERY_FAILURE_FORMAT.length == 50 &&
              adapter_literals::ADAPTER_NO_DATA_TEXT.length == 53 &&
              adapter_literals::NO_ADAPTER_ADDRESS_TEXT.length == 34);
static_assert(host_literals::DISK_SERIAL_FAILURE_TEXT.length == 29);
