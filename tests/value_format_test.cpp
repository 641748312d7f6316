// The entry, fold and group formats written without snprintf must give snprintf's text.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "format/value_format.h"

namespace {

using namespace std::string_literals;

struct Case {
    const char* what;
    const char* format;
    std::size_t size;
    std::string expected;  // written by hand
};

TEST(ValueFormat, WritesWhatSnprintfWrites)
{
    const unsigned values[16] = {0x00, 0x0A, 0xFF, 0x7F, 0x80, 0x1B, 'Q', 'z', '+', '/', '0', '9', 'a', 'b', 'c', 'd'};
    const Case cases[] = {
        {"entry, upper case", "%02X%02X%02X%02X%02X%02X", 32, "000AFF7F801B"},
        {"entry, lower case", "%02x%02x%02x%02x%02x%02x", 33, "000aff7f801b"},
        {"characters and text", "%c%c%c%c-%c%c%c%c-%c%c%c%c-%c%c%c%c\n", 512, "\0\n\xff\x7f-\x80\x1bQz-+/09-abcd\n"s},
        {"cut at the buffer, as snprintf cuts", "%02X%02X%02X", 4, "000"},
        {"a buffer of one byte holds the terminator only", "%02X", 1, ""},
        {"no zero flag pads with blanks", "[%4x]", 16, "[   0]"},
        {"wider than the width", "%1X|%%", 16, "0|%"},
        {"handed to snprintf: a conversion not written here", "%03d-%02x", 16, "000-0a"},
        {"handed to snprintf after text written here", "%02X%02x-%d", 16, "000a-255"},
        {"a character with a width is snprintf's", "%3c|%c", 16, "  \0|\n"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char ours[64];
        char theirs[64];
        std::memset(ours, '#', sizeof ours);
        std::memset(theirs, '#', sizeof theirs);
        const int length = format_values(ours, c.size, c.format, values, 16);
        const int reference =
            std::snprintf(theirs, c.size, c.format, values[0], values[1], values[2], values[3], values[4], values[5],
                          values[6], values[7], values[8], values[9], values[10], values[11], values[12],
                          values[13], values[14], values[15]);
        EXPECT_EQ(length, reference);
        // Every byte up to the terminator, and nothing written past the buffer.
        EXPECT_EQ(std::string(ours, sizeof ours), std::string(theirs, sizeof theirs));
        const std::size_t written = std::min<std::size_t>(static_cast<std::size_t>(length), c.size - 1);
        EXPECT_EQ(std::string(ours, written), c.expected);
    }
}

// Values beyond a byte print all their digits, as the C library does.
TEST(ValueFormat, ValuesBeyondAByteAreNotCut)
{
    const unsigned values[2] = {0xFFFFFF80U, 0x12345U};
    char text[32];
    EXPECT_EQ(format_values(text, sizeof text, "%02x.%02X", values, 2), 14);
    EXPECT_STREQ(text, "ffffff80.12345");
}

// A copy is cut as snprintf's "%s" cuts, writes nothing past its buffer, and leaves a buffer of
// no bytes alone.
TEST(ValueFormat, CopiesAreCutAsSnprintfCuts)
{
    const struct {
        std::size_t size;
        const char* expected;
    } cases[] = {{15, "NoUser"}, {7, "NoUser"}, {6, "NoUse"}, {1, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        char text[16];
        std::memset(text, '#', sizeof text);
        EXPECT_EQ(copy_text(text, c.size, "NoUser"), 6u);
        EXPECT_STREQ(text, c.expected);
        EXPECT_EQ(text[c.size], '#');
    }
    char untouched = '#';
    EXPECT_EQ(copy_text(&untouched, 0, "NoUser"), 6u);
    EXPECT_EQ(untouched, '#');
}

}  // namespace

// The pieces a computation joins ("%s-%s-%s", "%02d%s", "%6.32s") give snprintf's text, cut where
// snprintf cuts, and the whole length.
TEST(ValueFormat, PiecesJoinAsSnprintfJoins)
{
    const int counts[] = {0, 3, 9, 10, 99, 100, 12345, -1, -5, -10, -2147483647 - 1, 2147483647};
    const std::size_t sizes[] = {64, 9, 4, 3, 2, 1};
    for (int count : counts) {
        for (std::size_t size : sizes) {
            SCOPED_TRACE(std::to_string(count) + " in " + std::to_string(size));
            char ours[64];
            char theirs[64];
            std::memset(ours, '#', sizeof ours);
            std::memset(theirs, '#', sizeof theirs);
            TextCut cut{ours, size, 0};
            cut.decimal(count, 2);
            cut.text("0A1B2C");
            cut.put('-');
            const std::size_t length = cut.finish();
            const int reference = std::snprintf(theirs, size, "%02d%s-", count, "0A1B2C");
            EXPECT_EQ(length, static_cast<std::size_t>(reference));
            EXPECT_EQ(std::string(ours, sizeof ours), std::string(theirs, sizeof theirs));
        }
    }
    // Nothing is written into a buffer of no bytes, and the length is still told.
    char untouched = '#';
    TextCut none{&untouched, 0, 0};
    none.text("abc");
    EXPECT_EQ(none.finish(), 3u);
    EXPECT_EQ(untouched, '#');
}

// Two characters read as strtol reads them, for every pair of bytes in both bases: white space,
// signs, "0x" without a digit after it, letters beyond the base, a terminator in the first place.
TEST(ValueFormat, PairsReadAsStrtolReadsThem)
{
    for (int base : {10, 16}) {
        for (int first = 0; first < 256; ++first) {
            for (int second = 0; second < 256; ++second) {
                const char pair[3] = {static_cast<char>(first), static_cast<char>(second), '\0'};
                const long expected = std::strtol(pair, nullptr, base);
                const long read = parse_pair(pair, base);
                if (read != expected) {
                    ADD_FAILURE() << "bytes " << first << ", " << second << " in base " << base << ": " << read
                                  << " where strtol reads " << expected;
                    return;
                }
            }
        }
    }
}
