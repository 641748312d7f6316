/*
 * Checks the shape of a printed ComputerID line without the program's own code. parse_line strips
 * the prefix and accepts the failure line; otherwise it splits the rest into ten four-character
 * Base64 fields and checks the flags, the decimal random groups and the check field.
 * expected_check_field recomputes that check field from the first nine fields. stable_part uses
 * parse_line to cut off a random first part, so that two runs can be compared.
 */
#include "line_shape.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const std::string PREFIX = "ComputerID: ";
const std::string FAILURE_TEXT = "Cannot get ComputerID\n";
const char* const ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Splits on every separator and keeps empty fields: "a--b" gives "a", "", "b", and an empty text
// gives one empty field.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t end = text.find(separator); end != std::string::npos; end = text.find(separator, start)) {
        fields.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    fields.push_back(text.substr(start));
    return fields;
}

bool all_of(const std::string& text, const char* allowed)
{
    return text.find_first_not_of(allowed) == std::string::npos;
}

std::string join(const std::vector<std::string>& fields, std::size_t from, std::size_t to)
{
    std::string joined;
    for (std::size_t i = from; i < to; ++i) {
        joined += (i == from ? "" : "-") + fields[i];
    }
    return joined;
}

}  // namespace

std::string expected_check_field(const std::string& joined)
{
    std::uint32_t sum = 0;
    for (const char c : joined) {
        // Each byte is sign-extended before the 12-bit mask, so a byte 0xE9 adds 0xFE9, not 0xE9.
        sum += static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c))) & 0xFFFU;
    }
    char hex[16];
    // Only the first three digits are used, so a sum over 0xFFF such as 0x1234 prints "1234" and
    // keeps "123". Worked case: "A" sums to 0x41, which prints "041", whose three bytes encode as
    // "MDQx".
    std::snprintf(hex, sizeof hex, "%03x", sum);
    const auto b0 = static_cast<unsigned char>(hex[0]);
    const auto b1 = static_cast<unsigned char>(hex[1]);
    const auto b2 = static_cast<unsigned char>(hex[2]);
    std::string field;
    field += ALPHABET[b0 >> 2];
    field += ALPHABET[((b0 & 3U) << 4) | (b1 >> 4)];
    field += ALPHABET[((b1 & 15U) << 2) | (b2 >> 6)];
    field += ALPHABET[b2 & 63U];
    return field;
}

std::string parse_line(const std::string& line, LineShape* shape)
{
    *shape = LineShape{};
    if (line.compare(0, PREFIX.size(), PREFIX) != 0) {
        return "no \"ComputerID: \" at the start";
    }
    const std::string rest = line.substr(PREFIX.size());
    if (rest == FAILURE_TEXT) {
        shape->failure = true;
        return "";
    }
    if (rest.empty() || rest.back() != '\n' || std::count(rest.begin(), rest.end(), '\n') != 1) {
        return "not exactly one line end, at the end";
    }
    const std::vector<std::string> fields = split(rest.substr(0, rest.size() - 1), '-');
    if (fields.size() != 10) {
        return "not ten fields";
    }
    for (const std::string& field : fields) {
        if (field.size() != 4 || !all_of(field, ALPHABET)) {
            return "field \"" + field + "\" is not four Base64 characters";
        }
    }
    shape->first = join(fields, 0, 4);
    shape->second = join(fields, 4, 8);
    shape->flags = fields[8];
    shape->check = fields[9];
    shape->random_first = shape->flags == "MDBj";
    if (shape->flags != "MDAy" && shape->flags != "MDA0" && shape->flags != "MDBj") {
        return "flags field " + shape->flags + " is none of MDAy, MDA0, MDBj";
    }
    // The joined first part keeps its dashes, hence the dash among the allowed characters.
    if (shape->random_first && !all_of(join(fields, 0, 4), "0123456789-")) {
        return "random first part " + shape->first + " is not decimal";
    }
    for (std::size_t i = 0; shape->random_first && i < 4; ++i) {
        if (fields[i] == "9999") {
            return "random group holds 9999";
        }
    }
    const std::string expected = expected_check_field(join(fields, 0, 9));
    if (shape->check != expected) {
        return "check field " + shape->check + " does not match the sum, " + expected;
    }
    return "";
}

std::string stable_part(const std::string& line)
{
    LineShape shape;
    // Malformed lines and lines without a random first part come back whole; otherwise the result
    // starts at the dash before the second part.
    if (parse_line(line, &shape).empty() && shape.random_first) {
        return line.substr(std::string("ComputerID: ").size() + shape.first.size());
    }
    return line;
}
