#pragma once
// tarnquist-explain --against: a stored receipt compared with this machine's receipt of today,
// told for a person: which component was kept, added or removed (an added adapter by its
// description, from the same reading the receipt was made of), whether each part of the
// Computer ID would still match, and what each policy of tarnquist_match says.

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct ComparisonRequest {
    const char* stored;         // the stored receipt's text
    const std::uint8_t* key;    // the key both receipts are made under
    std::size_t key_size;
    bool adapter_mode;          // today's receipt in adapter mode; otherwise the stored one's mode
    bool mode_given;            // adapter_mode was asked for; otherwise taken from the stored receipt
    int least;                  // the k of the counting policies; below 0: their defaults
};

// Reads the machine, compares and writes the text to out. Returns 0 when the comparison was
// told, 1 when it could not be made, with the reason written to err as one line.
int tell_comparison(const ComparisonRequest& request, std::FILE* out, std::FILE* err);
