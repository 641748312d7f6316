#include "receipt/base64url.h"

namespace {

// RFC 4648, table 2: the standard alphabet with "-" and "_" for "+" and "/".
constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
static_assert(sizeof ALPHABET == 65);

// The six bits of a character, or -1 outside the alphabet.
constexpr int sextet(char c)
{
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    return c == '-' ? 62 : c == '_' ? 63 : -1;
}

static_assert(sextet('A') == 0 && sextet('-') == 62 && sextet('_') == 63 && sextet('+') == -1 && sextet('=') == -1);

}  // namespace

void base64url_encode(const std::uint8_t* bytes, std::size_t count, char* out)
{
    std::size_t written = 0;
    for (std::size_t i = 0; i < count; i += 3) {
        const std::size_t left = count - i;
        const std::uint32_t group = static_cast<std::uint32_t>(bytes[i]) << 16 |
                                    (left > 1 ? static_cast<std::uint32_t>(bytes[i + 1]) << 8 : 0U) |
                                    (left > 2 ? static_cast<std::uint32_t>(bytes[i + 2]) : 0U);
        // A last group of one byte gives two characters, of two bytes three.
        const std::size_t characters = left >= 3 ? 4 : left + 1;
        for (std::size_t c = 0; c < characters; ++c) {
            out[written++] = ALPHABET[(group >> (18 - 6 * c)) & 0x3FU];
        }
    }
}

bool base64url_decode(const char* text, std::size_t length, std::uint8_t* out, std::size_t capacity,
                      std::size_t* count)
{
    if (length % 4 == 1) {
        return false;  // a single character holds six bits, less than one byte
    }
    std::size_t written = 0;
    for (std::size_t i = 0; i < length; i += 4) {
        const std::size_t characters = length - i < 4 ? length - i : 4;
        std::uint32_t group = 0;
        for (std::size_t c = 0; c < characters; ++c) {
            const int value = sextet(text[i + c]);
            if (value < 0) {
                return false;
            }
            group |= static_cast<std::uint32_t>(value) << (18 - 6 * c);
        }
        const std::size_t bytes = characters - 1;
        // The bits of a short last group beyond its bytes are zero in the one canonical text.
        if (characters < 4 && (group & (0xFFFFFFU >> (8 * bytes))) != 0) {
            return false;
        }
        if (written + bytes > capacity) {
            return false;
        }
        for (std::size_t b = 0; b < bytes; ++b) {
            out[written++] = static_cast<std::uint8_t>(group >> (16 - 8 * b));
        }
    }
    *count = written;
    return true;
}
