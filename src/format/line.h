#pragma once
// The identifier's line and its texts, in one place: the program prints them, tarnquist-check and
// the library read them back, and the public header's buffer size is made from them.

#include <cstddef>
#include <cstdint>

// An identifier: ten fields of four characters joined by '-'.
constexpr std::size_t FIELD_LENGTH = 4;
constexpr std::size_t PART_LENGTH = 4 * FIELD_LENGTH + 3;  // four fields and the '-' between them
constexpr std::size_t IDENTIFIER_LENGTH = 10 * FIELD_LENGTH + 9;
// An identifier and its terminator: the library's TARNQUIST_ID_SIZE.
constexpr std::size_t IDENTIFIER_SIZE = IDENTIFIER_LENGTH + 1;

// The line: the prefix, a blank, then the identifier with its line end, or the failure text.
constexpr char IDENTIFIER_LINE_PREFIX[] = "ComputerID:";
constexpr char IDENTIFIER_LINE_FORMAT[] = "ComputerID: %s";
// What the format prints before its text: the program writes the two pieces as they are.
constexpr char IDENTIFIER_LINE_LEAD[] = "ComputerID: ";
constexpr char FAILURE_TEXT[] = "Cannot get ComputerID";
constexpr char FAILURE_LINE_TEXT[] = "Cannot get ComputerID\n";

// The random group that stands in for the first part: four values below RANDOM_GROUP_LIMIT.
constexpr char RANDOM_GROUP_FORMAT[] = "%04u-%04u-%04u-%04u\n";
constexpr std::uint32_t RANDOM_GROUP_LIMIT = 9999;
constexpr unsigned RANDOM_GROUP_HIGHEST = RANDOM_GROUP_LIMIT - 1;

namespace line_checks {

constexpr bool starts_with(const char* text, const char* prefix)
{
    for (; *prefix != '\0'; ++text, ++prefix) {
        if (*text != *prefix) {
            return false;
        }
    }
    return true;
}

constexpr std::size_t length_of(const char* text)
{
    std::size_t length = 0;
    while (text[length] != '\0') {
        ++length;
    }
    return length;
}

// The length of the text that format prints when each "%04u" prints four digits.
constexpr std::size_t printed_length(const char* format)
{
    std::size_t length = 0;
    for (const char* at = format; *at != '\0';) {
        if (starts_with(at, "%04u")) {
            length += 4;
            at += 4;
        } else {
            ++length;
            ++at;
        }
    }
    return length;
}

}  // namespace line_checks

static_assert(IDENTIFIER_LENGTH == 49 && IDENTIFIER_SIZE == 50);
static_assert(line_checks::starts_with(IDENTIFIER_LINE_FORMAT, IDENTIFIER_LINE_PREFIX) &&
                  line_checks::length_of(IDENTIFIER_LINE_FORMAT) == line_checks::length_of(IDENTIFIER_LINE_PREFIX) + 3,
              "the line is the prefix, a blank and the text");
static_assert(line_checks::starts_with(IDENTIFIER_LINE_FORMAT, IDENTIFIER_LINE_LEAD) &&
                  line_checks::length_of(IDENTIFIER_LINE_FORMAT) == line_checks::length_of(IDENTIFIER_LINE_LEAD) + 2 &&
                  line_checks::starts_with(IDENTIFIER_LINE_FORMAT + line_checks::length_of(IDENTIFIER_LINE_LEAD), "%s"),
              "the lead is the format up to its one conversion");
static_assert(line_checks::starts_with(FAILURE_LINE_TEXT, FAILURE_TEXT) &&
                  line_checks::length_of(FAILURE_LINE_TEXT) == line_checks::length_of(FAILURE_TEXT) + 1 &&
                  FAILURE_LINE_TEXT[line_checks::length_of(FAILURE_TEXT)] == '\n',
              "the failure's line is its text and a line end");
static_assert(line_checks::printed_length(RANDOM_GROUP_FORMAT) == PART_LENGTH + 1,
              "the random group fills a part, with its line end");
static_assert(RANDOM_GROUP_HIGHEST <= 9999, "each random value prints as four digits");
