#pragma once
// Single-letter option scanner. Its position is process-wide, so one scan runs over one
// argument vector per process.

#include <cstdint>

extern std::int32_t option_index;     // next argument to read; starts at 1
extern char* option_argument;         // argument of the option just returned, or null
extern std::int32_t option_errors;    // non-zero: write the error messages
extern std::int32_t option_char;      // the option character examined last
extern const char* scan_position;     // rest of the open cluster; empty when none is open

// Returns the next option letter, '?' for an unknown option or (with messages) a missing
// argument, ':' for a missing argument when option_string begins with ':', or -1 when the
// scan is over, with option_index on the first argument not consumed. A letter is returned
// as its unsigned byte value, so that no letter can be mistaken for the end of the scan.
int next_option(int argc, char* const argv[], const char* option_string);

// Puts the scanner back to its state at process start; only tests scan more than once.
void reset_option_scanner();
