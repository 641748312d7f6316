#include "format/value_format.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr char LOWER_DIGITS[] = "0123456789abcdef";
constexpr char UPPER_DIGITS[] = "0123456789ABCDEF";
// A width beyond this is left to snprintf.
constexpr int MAX_WIDTH = 16;

int with_snprintf(char* out, std::size_t size, const char* format, const unsigned* values, std::size_t count)
{
    unsigned v[FORMAT_VALUE_COUNT] = {};
    for (std::size_t i = 0; i < count && i < FORMAT_VALUE_COUNT; ++i) {
        v[i] = values[i];
    }
    // Arguments beyond what the format uses are ignored by the C library.
    return std::snprintf(out, size, format, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11],
                         v[12], v[13], v[14], v[15]);
}

}  // namespace

int format_values(char* out, std::size_t size, const char* format, const unsigned* values, std::size_t count)
{
    const std::size_t given = count < FORMAT_VALUE_COUNT ? count : FORMAT_VALUE_COUNT;
    // One pass: what is written before a conversion not written here is snprintf's text too, and
    // snprintf writes it again from the start.
    TextCut writer{out, size, 0};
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
        const unsigned value = next < given ? values[next] : 0;
        // The entries' and the fold's "%02X" / "%02x" of a byte, and the groups' "%c": most of what
        // a computation writes, written at once.
        if (at[0] == 'c') {
            writer.put(static_cast<char>(static_cast<unsigned char>(value)));
            ++next;
            continue;
        }
        if (at[0] == '0' && at[1] == '2' && (at[2] == 'X' || at[2] == 'x') && value < 0x100) {
            const char* digits = at[2] == 'X' ? UPPER_DIGITS : LOWER_DIGITS;
            writer.put(digits[value >> 4]);
            writer.put(digits[value & 0xF]);
            ++next;
            at += 2;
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
                return with_snprintf(out, size, format, values, count);
            }
            ++at;
        }
        // A "%c" with a flag or a width is snprintf's.
        if (*at != 'x' && *at != 'X') {
            return with_snprintf(out, size, format, values, count);
        }
        const char pad = zero ? '0' : ' ';
        ++next;
        const char* digits = *at == 'X' ? UPPER_DIGITS : LOWER_DIGITS;
        char text[8];
        int length = 0;
        unsigned rest = value;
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
    return static_cast<int>(writer.finish());
}

std::size_t copy_text(char* out, std::size_t size, const char* text)
{
    const std::size_t length = std::strlen(text);
    if (size > 0) {
        const std::size_t kept = length < size ? length : size - 1;
        std::memcpy(out, text, kept);
        out[kept] = '\0';
    }
    return length;
}

void TextCut::decimal(int value, int width)
{
    char digits[12];
    int count = 0;
    // As unsigned, so that the most negative int is written too.
    unsigned rest = value < 0 ? 0U - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    do {
        digits[count++] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    int shown = count;
    if (value < 0) {
        put('-');
        ++shown;
    }
    for (; shown < width; ++shown) {
        put('0');
    }
    while (count > 0) {
        put(digits[--count]);
    }
}

std::size_t TextCut::finish()
{
    if (size > 0) {
        out[length < size ? length : size - 1] = '\0';
    }
    return length;
}
