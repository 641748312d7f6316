#pragma once
// Base64 (RFC 4648 alphabet and padding) in lines of 72 characters, each ended by '\n'.

#include <cstdint>

// Encodes count bytes into output, with a line end after every 72 characters and after a
// non-empty last line, then a terminator. The caller sizes output: 4g + ceil(g / 18) + 1
// bytes for g = ceil(count / 3) groups. Stores the number of characters written before the
// terminator in *output_length when that is not null. Returns output, or null without
// writing anything when output is null.
char* base64_encode(char* output, const std::uint8_t* input, std::uint64_t* output_length, std::int64_t count);
