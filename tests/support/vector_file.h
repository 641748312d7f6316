#pragma once
// Reading the known-answer files of tests/vectors/: one vector a line as name=hex fields,
// '#' lines are comments. Hex helpers for comparing bytes with a readable mismatch.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct VectorLine {
    int line_number;
    std::map<std::string, std::string> fields;
};

// The value of a hexadecimal digit of either case, or -1.
inline int hex_digit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The vectors of the named file in the vectors directory; empty when the file cannot be read.
std::vector<VectorLine> read_vector_file(const char* file_name);

// Bytes of a hex text with an even number of digits; false on anything else.
bool bytes_from_hex(const std::string& hex, std::vector<std::uint8_t>& bytes);

std::string hex_of(const std::uint8_t* bytes, std::size_t count);

inline std::string hex_of_chars(const char* text, std::size_t count)
{
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<std::uint8_t>(text[i]);
    }
    return hex_of(bytes.data(), count);
}

inline std::string hex_of(const std::vector<std::uint8_t>& bytes)
{
    return hex_of(bytes.data(), bytes.size());
}

inline std::string hex_of(const std::string& text)
{
    return hex_of_chars(text.data(), text.size());
}
