/*
 * Checks a piece of text as a Computer ID and says what is wrong with it. check_identifier trims
 * blanks and the line prefix and keeps a printable copy. It then runs the shape, flags,
 * random-group and check-field steps in that order; each later step reads fixed offsets that only
 * a passed shape check makes safe. Every failure goes through fail, which records the fault and a
 * 1-based position beside the problem text already written. The remaining functions name where
 * each part came from and compare two accepted verdicts part by part.
 */
#include "format/verdict.h"

#include <cstdio>
#include <cstring>

#include "format/identifier.h"

namespace {

constexpr std::size_t FIELD_STRIDE = FIELD_LENGTH + 1;  // a field and its '-'
// The flags field follows two parts of four fields, each field with its '-': 2 × 5 × 4 = 40. So it
// starts at offset 40 and the check field at 45, and the 44 characters before the check field's
// '-' are what the check sum covers.
constexpr std::size_t FLAGS_START = 2 * FIELD_STRIDE * 4;
constexpr std::size_t CHECK_START = FLAGS_START + FIELD_STRIDE;
constexpr std::size_t JOINED_LENGTH = CHECK_START - 1;  // first part, second part, flags field
static_assert(PART_LENGTH == 19 && FLAGS_START == 40 && CHECK_START + FIELD_LENGTH == IDENTIFIER_LENGTH);

// The three flags fields tarnquist writes: Base64 of the source flags as "%03x".
struct FlagsField {
    const char* text;
    std::uint32_t flags;
};
// Only these three texts are accepted, each tied to one of the three source-flag values a formed
// identifier can carry.
constexpr FlagsField FLAGS_FIELDS[] = {
    {"MDAy", SOURCE_FLAGS_FILTERED},
    {"MDA0", SOURCE_FLAGS_HOST},
    {"MDBj", SOURCE_FLAGS_RANDOM},
};

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool is_base64(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// The character at a fault, quoted when printable, as a byte value otherwise.
void describe_character(char c, char* out, std::size_t size)
{
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte <= 0x7E) {
        std::snprintf(out, size, "'%c'", c);
    } else {
        std::snprintf(out, size, "byte 0x%02x", static_cast<unsigned>(byte));
    }
}

// Always returns false, so a check can record its fault and fail in a single return statement.
bool fail(IdentifierVerdict* verdict, CheckFault fault, std::size_t position)
{
    verdict->fault = fault;
    verdict->position = position;
    return false;
}

// The walk over the shape: a Base64 character in each field place, '-' between fields.
bool check_shape(const char* id, std::size_t length, IdentifierVerdict* verdict)
{
    const std::size_t walked = length < IDENTIFIER_LENGTH ? length : IDENTIFIER_LENGTH;
    char what[16];
    for (std::size_t i = 0; i < walked; ++i) {
        // Every fifth place (offsets 4, 9, 14 and so on) must be a '-'. Field numbers count from
        // 1, so offset 4 belongs to field 1.
        const bool separator_place = i % FIELD_STRIDE == FIELD_LENGTH;
        const int field = static_cast<int>(i / FIELD_STRIDE) + 1;
        const char c = id[i];
        if (separator_place && c == '-') {
            continue;
        }
        if (!separator_place && is_base64(c)) {
            continue;
        }
        // A Base64 character where a '-' belongs means the field ran on; a '-' inside a field,
        // caught next, means it ended early.
        if (separator_place && is_base64(c)) {
            std::snprintf(verdict->problem, sizeof verdict->problem, "field %d has more than 4 characters", field);
            return fail(verdict, CheckFault::field_too_long, i + 1);
        }
        if (c == '-') {
            std::snprintf(verdict->problem, sizeof verdict->problem, "field %d has fewer than 4 characters", field);
            return fail(verdict, CheckFault::field_too_short, i + 1);
        }
        describe_character(c, what, sizeof what);
        std::snprintf(verdict->problem, sizeof verdict->problem,
                      "%s is neither a Base64 character (A-Z a-z 0-9 + /) nor '-'", what);
        return fail(verdict, CheckFault::not_base64, i + 1);
    }
    // Length faults are told only after every walked character was right, so a short text with a
    // bad character reports that character first.
    if (length < IDENTIFIER_LENGTH) {
        std::snprintf(verdict->problem, sizeof verdict->problem,
                      "it ends after %zu characters; an identifier has 49, ten fields of 4 joined by '-'", length);
        return fail(verdict, CheckFault::too_short, length + 1);
    }
    if (length > IDENTIFIER_LENGTH) {
        std::snprintf(verdict->problem, sizeof verdict->problem, "text follows the check field");
        return fail(verdict, CheckFault::too_long, IDENTIFIER_LENGTH + 1);
    }
    return true;
}

bool check_flags(const char* id, IdentifierVerdict* verdict)
{
    for (const FlagsField& field : FLAGS_FIELDS) {
        // check_shape has already passed, so the four characters at offset 40 exist and are
        // Base64.
        if (std::strncmp(id + FLAGS_START, field.text, FIELD_LENGTH) == 0) {
            verdict->source_flags = field.flags;
            return true;
        }
    }
    std::snprintf(verdict->problem, sizeof verdict->problem,
                  "the flags field is %.4s; tarnquist writes only MDAy, MDA0 or MDBj", id + FLAGS_START);
    return fail(verdict, CheckFault::unknown_flags, FLAGS_START + 1);
}

// With MDBj the first part must be the random group: four numbers 0000 to 9998.
bool check_random_group(const char* id, IdentifierVerdict* verdict)
{
    char what[16];
    // Walks the first part's fields at offsets 0, 5, 10 and 15; each must be four decimal digits,
    // and "9999" fails as above 9998.
    for (std::size_t start = 0; start < PART_LENGTH; start += FIELD_STRIDE) {
        unsigned value = 0;
        for (std::size_t i = start; i < start + FIELD_LENGTH; ++i) {
            if (!is_digit(id[i])) {
                describe_character(id[i], what, sizeof what);
                std::snprintf(verdict->problem, sizeof verdict->problem,
                              "the flags field MDBj marks the first part as a random group of decimal numbers, "
                              "but it holds %s",
                              what);
                return fail(verdict, CheckFault::random_not_digits, i + 1);
            }
            value = value * 10 + static_cast<unsigned>(id[i] - '0');
        }
        if (value > RANDOM_GROUP_HIGHEST) {
            std::snprintf(verdict->problem, sizeof verdict->problem,
                          "the random group holds %.4s; its numbers run from 0000 to 9998", id + start);
            return fail(verdict, CheckFault::random_out_of_range, start + 1);
        }
    }
    return true;
}

bool check_check_field(const char* id, IdentifierVerdict* verdict)
{
    char joined[JOINED_LENGTH + 1];
    // Copies and terminates the first 44 characters, so the sum covers the same first-second-flags
    // text that join_computer_id summed, without the check field.
    std::memcpy(joined, id, JOINED_LENGTH);
    joined[JOINED_LENGTH] = '\0';
    char hex[HEX_TEXT_SIZE];
    char field[FIELD_SIZE];
    // Three hexadecimal digits always encode to four characters and the encoder's line end,
    // which the printed line ends with and which is no part of the field.
    encode_hex_field(computer_id_check_sum(joined), hex, field);
    // expected_check is filled even when the fields match, so a caller can always show the check
    // field these fields call for.
    std::snprintf(verdict->expected_check, sizeof verdict->expected_check, "%.4s", field);
    if (std::strncmp(id + CHECK_START, verdict->expected_check, FIELD_LENGTH) == 0) {
        return true;
    }
    std::snprintf(verdict->problem, sizeof verdict->problem,
                  "the check field is %.4s, but the first three fields call for %s: the identifier was "
                  "altered or mistyped",
                  id + CHECK_START, verdict->expected_check);
    return fail(verdict, CheckFault::check_mismatch, CHECK_START + 1);
}

}  // namespace

bool check_identifier(const char* text, std::size_t length, IdentifierVerdict* verdict)
{
    // Zeroing first leaves source_flags at 0 and every text empty for whichever step fails, and
    // terminates the identifier copy below.
    std::memset(verdict, 0, sizeof *verdict);
    if (length > CHECK_INPUT_SIZE) {
        std::snprintf(verdict->problem, sizeof verdict->problem,
                      "the input is longer than %zu bytes, far more than an identifier line", CHECK_INPUT_SIZE);
        return fail(verdict, CheckFault::input_too_long, 0);
    }
    if (std::memchr(text, '\0', length) != nullptr) {
        std::snprintf(verdict->problem, sizeof verdict->problem, "the input holds a zero byte");
        return fail(verdict, CheckFault::zero_byte, 0);
    }

    // Blanks and line ends around the identifier, and tarnquist's own prefix, are no part of it.
    const char* end = text + length;
    while (text < end && is_blank(*text)) {
        ++text;
    }
    while (end > text && is_blank(end[-1])) {
        --end;
    }
    const std::size_t prefix_length = sizeof IDENTIFIER_LINE_PREFIX - 1;
    // The prefix and the blanks after it are stripped only when it starts the trimmed text, so a
    // whole printed line is accepted as well as the bare identifier.
    if (static_cast<std::size_t>(end - text) >= prefix_length && std::memcmp(text, IDENTIFIER_LINE_PREFIX, prefix_length) == 0) {
        text += prefix_length;
        while (text < end && is_blank(*text)) {
            ++text;
        }
    }
    const char* id = text;
    const auto id_length = static_cast<std::size_t>(end - text);
    verdict->identifier_length = id_length;
    // The copy is cut to the verdict's buffer and shows any byte outside printable ASCII as '?',
    // while identifier_length keeps the full trimmed length.
    const std::size_t shown = id_length < sizeof verdict->identifier - 1 ? id_length : sizeof verdict->identifier - 1;
    for (std::size_t i = 0; i < shown; ++i) {
        const auto byte = static_cast<unsigned char>(id[i]);
        verdict->identifier[i] = byte >= 0x20 && byte <= 0x7E ? id[i] : '?';
    }

    if (id_length == 0) {
        std::snprintf(verdict->problem, sizeof verdict->problem, "no identifier given");
        return fail(verdict, CheckFault::empty, 0);
    }
    // The program's own failure text gets its own fault rather than a shape fault.
    if (id_length == sizeof FAILURE_TEXT - 1 && std::memcmp(id, FAILURE_TEXT, id_length) == 0) {
        std::snprintf(verdict->problem, sizeof verdict->problem,
                      "tarnquist could not form an identifier on that machine, and said so");
        return fail(verdict, CheckFault::no_identifier, 0);
    }
    if (!check_shape(id, id_length, verdict) || !check_flags(id, verdict)) {
        return false;
    }
    // Only under the random flags is the first part held to the random group's form.
    if (verdict->source_flags == SOURCE_FLAGS_RANDOM && !check_random_group(id, verdict)) {
        return false;
    }
    if (!check_check_field(id, verdict)) {
        return false;
    }
    verdict->fault = CheckFault::none;
    return true;
}

bool trim_terminated_text(const char* text, const char** start, std::size_t* length)
{
    // Skips leading blanks, then keeps end one past the last non-blank; an all-blank text gives
    // length 0 at its terminator.
    while (is_blank(*text)) {
        ++text;
    }
    std::size_t end = 0;
    for (std::size_t i = 0; text[i] != '\0'; ++i) {
        if (!is_blank(text[i])) {
            // Fails only for a non-blank character at offset CHECK_INPUT_SIZE or beyond, so
            // trailing blanks past the limit are allowed.
            if (i >= CHECK_INPUT_SIZE) {
                return false;
            }
            end = i + 1;
        }
    }
    *start = text;
    *length = end;
    return true;
}

const char* first_part_source(std::uint32_t source_flags)
{
    switch (source_flags) {
    case SOURCE_FLAGS_FILTERED:
    case SOURCE_FLAGS_HOST:
        return "the addresses of all Ethernet and wireless adapters";
    case SOURCE_FLAGS_RANDOM:
        return "a random group, drawn because no adapter address could be read";
    // Flags of 0, as in a verdict rejected before check_flags, fall here.
    default:
        return "unknown";
    }
}

const char* second_part_source(std::uint32_t source_flags)
{
    switch (source_flags) {
    case SOURCE_FLAGS_FILTERED:
        return "the address of one chosen adapter (adapter mode)";
    case SOURCE_FLAGS_HOST:
        return "the first disk's serial number (host mode, or adapter mode without a usable adapter)";
    case SOURCE_FLAGS_RANDOM:
        return "the first disk's serial number (host mode)";
    default:
        return "unknown";
    }
}


unsigned compare_identifiers(const IdentifierVerdict& a, const IdentifierVerdict& b)
{
    unsigned matched = 0;
    // A random first part never counts as matching, even when both texts agree.
    const bool random = (a.source_flags & FLAG_RANDOM_FIRST) != 0 || (b.source_flags & FLAG_RANDOM_FIRST) != 0;
    if (!random && std::memcmp(a.identifier, b.identifier, PART_LENGTH) == 0) {
        matched |= MATCH_FIRST_PART;
    }
    // A filtered adapter's digest and a disk's digest could only agree by chance.
    const bool same_kind = (a.source_flags & FLAG_SECOND_FILTERED) == (b.source_flags & FLAG_SECOND_FILTERED);
    // Host and random flags both lack the filtered bit, so their second parts are compared; the
    // second part starts at offset 20, after the first part and its '-'.
    if (same_kind && std::memcmp(a.identifier + PART_LENGTH + 1, b.identifier + PART_LENGTH + 1, PART_LENGTH) == 0) {
        matched |= MATCH_SECOND_PART;
    }
    return matched;
}
