#pragma once
// What a printed line may look like, checked without the program's own code: the failure line,
// or an identifier of ten fields whose check field matches the sum of the text before it.

#include <string>

struct LineShape {
    bool failure;         // "ComputerID: Cannot get ComputerID\n"
    bool random_first;    // the first part is four groups of decimal digits
    std::string first;    // "XXXX-XXXX-XXXX-XXXX", empty for the failure line
    std::string second;
    std::string flags;    // MDAy, MDA0 or MDBj
    std::string check;    // four characters, without the line end
};

// Parses a whole line (with its "ComputerID: " prefix and line end). Returns an empty text
// when the line is well formed, otherwise what is wrong with it; shape receives the fields.
std::string parse_line(const std::string& line, LineShape* shape);

// The check field of a joined text ("first-second-flags"), computed here from the rules of
// the identifier's format: the bytes as signed 8-bit values masked to 12 bits and added, the
// first three lower-case hexadecimal digits of the sum, their Base64.
std::string expected_check_field(const std::string& joined);

// The line without its first part when that is a random group, which every run draws anew: what
// two runs on the same machine must print alike.
std::string stable_part(const std::string& line);
