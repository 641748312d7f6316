/*
 * Reads known-answer files line by line into VectorLine records of name=value fields. It also
 * converts between hex text and bytes, so tests can compare bytes and print them readably.
 */
#include "vector_file.h"

#include <cstdio>
#include <string>

#ifndef TARNQUIST_VECTORS_DIR
#error "TARNQUIST_VECTORS_DIR names the directory of the known-answer files"
#endif

namespace {

// Fields are separated by blanks, tabs or carriage returns, and tokens without '=' are ignored.
// "k=1=2" gives k the value "1=2", and a repeated name keeps its last value.
void parse_fields(const std::string& text, std::map<std::string, std::string>& fields)
{
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t start = text.find_first_not_of(" \t\r", position);
        if (start == std::string::npos) {
            break;
        }
        std::size_t end = text.find_first_of(" \t\r", start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string field = text.substr(start, end - start);
        const std::size_t equals = field.find('=');
        if (equals != std::string::npos) {
            fields[field.substr(0, equals)] = field.substr(equals + 1);
        }
        position = end;
    }
}

}  // namespace

std::vector<VectorLine> read_vector_file(const char* file_name)
{
    std::vector<VectorLine> vectors;
    const std::string path = std::string(TARNQUIST_VECTORS_DIR) + "/" + file_name;
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) {
        return vectors;
    }
    std::string line;
    int line_number = 0;
    // Reads byte by byte; a last line without a line end is still handled, through the same branch
    // as EOF.
    for (int c = std::fgetc(file);; c = std::fgetc(file)) {
        if (c != EOF && c != '\n') {
            line.push_back(static_cast<char>(c));
            continue;
        }
        // Every line is counted, comments and blank lines too, so line_number matches the file.
        ++line_number;
        if (!line.empty() && line[0] != '#') {
            VectorLine vector{line_number, {}};
            parse_fields(line, vector.fields);
            // Lines that hold no name=value token are dropped.
            if (!vector.fields.empty()) {
                vectors.push_back(vector);
            }
        }
        line.clear();
        if (c == EOF) {
            break;
        }
    }
    std::fclose(file);
    return vectors;
}

bool bytes_from_hex(const std::string& hex, std::vector<std::uint8_t>& bytes)
{
    // Cleared first, so a false result may leave some bytes behind; an empty text gives true and
    // no bytes.
    bytes.clear();
    if (hex.size() % 2 != 0) {
        return false;
    }
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = hex_digit(hex[i]);
        const int low = hex_digit(hex[i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return true;
}

std::string hex_of(const std::uint8_t* bytes, std::size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (std::size_t i = 0; i < count; ++i) {
        hex.push_back(digits[bytes[i] >> 4]);
        hex.push_back(digits[bytes[i] & 0x0F]);
    }
    return hex;
}
