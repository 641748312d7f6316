#pragma once
// Base64 with the URL and file name safe alphabet (RFC 4648 section 5), without padding: the
// receipts' text, which goes into URLs, JSON and database rows unescaped.
//
// Every byte string has exactly one text: the decoder refuses padding, a length that leaves a
// single character over, and a last character whose bits beyond the data are not zero (RFC 4648
// section 3.5), so a receipt can be compared as text.

#include <cstddef>
#include <cstdint>

// The characters count bytes encode to.
constexpr std::size_t base64url_length(std::size_t count)
{
    return count / 3 * 4 + (count % 3 == 0 ? 0 : count % 3 + 1);
}

// Writes the text of count bytes into out (base64url_length(count) characters, no terminator).
void base64url_encode(const std::uint8_t* bytes, std::size_t count, char* out);

// Decodes length characters of text into out, which holds capacity bytes. Returns false, with
// nothing promised of out, for any character outside the alphabet, a text that is not the
// canonical one of its bytes, or more bytes than capacity; otherwise true and *count the bytes.
bool base64url_decode(const char* text, std::size_t length, std::uint8_t* out, std::size_t capacity,
                      std::size_t* count);
