/*
 * Writes up to FORMAT_VALUE_COUNT unsigned values into a format. When handled_here accepts every
 * conversion, a loop writes the text itself through Writer; any other format goes to snprintf with
 * all the values. Both paths return the full length the text needs, as snprintf does, so a result
 * of size or more means the text was cut. copy_text follows the same rule for a plain copy.
 */
#include "identity/value_format.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr char LOWER_DIGITS[] = "0123456789abcdef";
constexpr char UPPER_DIGITS[] = "0123456789ABCDEF";
// A width beyond this is left to snprintf.
constexpr int MAX_WIDTH = 16;

struct Writer {
    char* out;
    std::size_t size;
    std::size_t length;

    // One byte is always kept for the terminator, yet length counts every character, kept or
    // dropped.
    void put(char c)
    {
        if (length + 1 < size) {
            out[length] = c;
        }
        ++length;
    }
};

// Whether every conversion of format is one written here.
bool handled_here(const char* format)
{
    for (const char* at = format; *at != '\0'; ++at) {
        if (*at != '%') {
            continue;
        }
        ++at;
        // A '%' at the very end leaves at on the terminator, which no check accepts, so that
        // format goes to snprintf.
        if (*at == '%') {
            continue;
        }
        const bool zero = *at == '0';
        if (zero) {
            ++at;
        }
        int width = 0;
        while (*at >= '0' && *at <= '9') {
            width = width * 10 + (*at - '0');
            if (width > MAX_WIDTH) {
                return false;
            }
            ++at;
        }
        // Only %x and %X (optionally zero-padded, width at most 16), a bare %c, and %% are written
        // here. A %c with a width or a zero flag goes to snprintf.
        if (*at != 'x' && *at != 'X' && !(*at == 'c' && width == 0 && !zero)) {
            return false;
        }
    }
    return true;
}

int with_snprintf(char* out, std::size_t size, const char* format, const unsigned* v)
{
    // Arguments beyond what the format uses are ignored by the C library.
    return std::snprintf(out, size, format, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11],
                         v[12], v[13], v[14], v[15]);
}

}  // namespace

int format_values(char* out, std::size_t size, const char* format, const unsigned* values, std::size_t count)
{
    // Zero-filled, so a conversion past count writes 0. Values past FORMAT_VALUE_COUNT are never
    // read.
    unsigned v[FORMAT_VALUE_COUNT] = {};
    for (std::size_t i = 0; i < count && i < FORMAT_VALUE_COUNT; ++i) {
        v[i] = values[i];
    }
    if (!handled_here(format)) {
        return with_snprintf(out, size, format, v);
    }
    Writer writer{out, size, 0};
    std::size_t next = 0;
    for (const char* at = format; *at != '\0'; ++at) {
        if (*at != '%') {
            writer.put(*at);
            continue;
        }
        ++at;
        if (*at == '%') {
            writer.put('%');
            continue;
        }
        const char pad = *at == '0' ? '0' : ' ';
        if (*at == '0') {
            ++at;
        }
        int width = 0;
        while (*at >= '0' && *at <= '9') {
            width = width * 10 + (*at - '0');
            ++at;
        }
        const unsigned value = next < FORMAT_VALUE_COUNT ? v[next] : 0;
        ++next;
        if (*at == 'c') {
            writer.put(static_cast<char>(static_cast<unsigned char>(value)));
            continue;
        }
        const char* digits = *at == 'X' ? UPPER_DIGITS : LOWER_DIGITS;
        char text[8];
        int length = 0;
        unsigned rest = value;
        // The digits are collected from the lowest up, so value 0 still gives "0". Then "%02X" of
        // 0x0A pads one '0' before "A". A width smaller than the digit count neither pads nor
        // cuts.
        do {
            text[length++] = digits[rest & 0xF];
            rest >>= 4;
        } while (rest != 0);
        for (int i = length; i < width; ++i) {
            writer.put(pad);
        }
        while (length > 0) {
            writer.put(text[--length]);
        }
    }
    if (size > 0) {
        // The terminator goes at the end, or at size - 1 when cut. With size 4 and the text
        // "ABCDEF", out holds "ABC" and 6 is returned.
        out[writer.length < size ? writer.length : size - 1] = '\0';
    }
    return static_cast<int>(writer.length);
}

std::size_t copy_text(char* out, std::size_t size, const char* text)
{
    // The return is the whole text's length even when fewer bytes fit. With size 0 nothing is
    // written.
    const std::size_t length = std::strlen(text);
    if (size > 0) {
        const std::size_t kept = length < size ? length : size - 1;
        std::memcpy(out, text, kept);
        out[kept] = '\0';
    }
    return length;
}
