/*
 * Forms the identifier's text from its two parts. The flags and check fields are each a value
 * printed with "%03x", with its first three characters Base64-encoded. The parts are joined first
 * in module-level buffers so the check sum can be taken over them before the check field is added.
 */
#include "format/identifier.h"

#include <cstring>

#include "format/value_format.h"
#include "scramble/base64.h"

namespace {

constexpr std::size_t JOINED_SIZE = 2048;

// Working buffers of the assembly; a process-wide design, so callers serialise.
char joined[JOINED_SIZE];
char hex_text[HEX_TEXT_SIZE];
char field[FIELD_SIZE];

}  // namespace

std::uint32_t computer_id_check_sum(const char* text)
{
    std::uint32_t sum = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        // Each byte is sign-extended before masking: 'A' adds 0x41, while a byte 0xE9 reads as -23
        // and adds 0xFE9.
        sum += static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(*p))) & 0xFFFU;
    }
    return sum;
}

std::uint64_t encode_hex_field(std::uint32_t value, char* hex, char* encoded)
{
    std::memset(hex, 0, HEX_TEXT_SIZE);
    const unsigned values[1] = {value};
    format_values(hex, HEX_TEXT_SIZE, "%03x", values, 1);
    std::memset(encoded, 0, FIELD_SIZE);
    std::uint64_t length = 0;
    base64_encode(encoded, reinterpret_cast<const std::uint8_t*>(hex), &length, 3);
    return length;
}

bool join_computer_id(const char* first, const char* second, std::uint32_t flags, char* result, std::size_t size)
{
    const std::uint64_t flags_length = encode_hex_field(flags, hex_text, field);
    // Drops the encoder's line end, so only the check field, which keeps its own, ends the
    // identifier.
    field[flags_length - 1] = '\0';
    // Digests are far shorter than the joined buffer; a cut identifier would still be wrong.
    TextCut join{joined, sizeof joined, 0};
    join.text(first);
    join.put('-');
    join.text(second);
    join.put('-');
    join.text(field);
    const std::size_t joined_length = join.finish();
    if (joined_length >= sizeof joined) {
        return false;
    }
    // Reusing hex_text and field is harmless here, because the flags field has already been copied
    // into joined.
    const std::uint64_t check_length = encode_hex_field(computer_id_check_sum(joined), hex_text, field);
    if (joined_length + 1 + check_length >= size) {
        return false;
    }
    TextCut whole{result, size, 0};
    whole.text(joined);
    whole.put('-');
    whole.text(field);
    whole.finish();
    return true;
}
