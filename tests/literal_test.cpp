// Scrambled literals: the build and the unscrambling walk, and the scrambler's two texts.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "scramble/literal.h"
#include "scramble/scrambler_literals.h"
#include "vector_file.h"

namespace {

// Texts with high bytes, so that the running sums wrap, and a zero byte inside.
constexpr char EVEN_TEXT[] = "\x80Z\xff\x01\xc3 %02X\xfe\x7f";
constexpr char ODD_TEXT[] = "\xf0\x9e\xa9\x80-%s\xff!";
static_assert(sizeof EVEN_TEXT - 1 == 12 && sizeof ODD_TEXT - 1 == 9);

template <std::size_t L>
void expect_round_trip_for_every_seed(const char* text)
{
    for (unsigned seed = 0; seed < 256; ++seed) {
        const ScrambledLiteral<L> literal = scramble_text<L>(text, static_cast<std::uint8_t>(seed));
        // The destination lies inside a larger array: exactly L + 1 bytes may change.
        std::array<char, L + 3> destination;
        destination.fill('#');
        unscramble_literal(literal, destination.data());
        ASSERT_EQ(std::memcmp(destination.data(), text, L), 0)
            << "seed " << seed << ": got "
            << hex_of_chars(destination.data(), L) << ", want "
            << hex_of_chars(text, L);
        ASSERT_EQ(destination[L], '\0') << "seed " << seed;
        ASSERT_EQ(destination[L + 1], '#') << "seed " << seed;
        ASSERT_EQ(destination[L + 2], '#') << "seed " << seed;
    }
}

TEST(ScrambledLiteral, RoundTripsForEverySeed)
{
    expect_round_trip_for_every_seed<sizeof EVEN_TEXT - 1>(EVEN_TEXT);
    expect_round_trip_for_every_seed<sizeof ODD_TEXT - 1>(ODD_TEXT);
    expect_round_trip_for_every_seed<2>("\xff\xff");
    expect_round_trip_for_every_seed<3>("\x00\x80\xff");
}

// Stored bytes worked out by hand from the walk: t0 = x0 ^ s, u = s + x0, t1 = x1 ^ u,
// s = u + x1, tail = x2 ^ s.
TEST(ScrambledLiteral, StoresTheWalkWorkedByHand)
{
    constexpr auto ab = scramble_text<3>("ABC", 0x10);
    EXPECT_EQ(ab.pair_table[0], 0x51);  // 0x41 ^ 0x10
    EXPECT_EQ(ab.pair_table[1], 0x13);  // 0x42 ^ (0x10 + 0x41)
    EXPECT_EQ(ab.tail_mask, 0xD0);      // 0x43 ^ (0x51 + 0x42)

    constexpr auto wrapped = scramble_text<3>("\xf0\x20\x7f", 0xC8);
    EXPECT_EQ(wrapped.pair_table[0], 0x38);  // 0xf0 ^ 0xc8
    EXPECT_EQ(wrapped.pair_table[1], 0x98);  // 0x20 ^ (0xc8 + 0xf0 = 0xb8)
    EXPECT_EQ(wrapped.tail_mask, 0xA7);      // 0x7f ^ (0xb8 + 0x20 = 0xd8)
}

TEST(ScrambledLiteral, WritesATextWithAZeroByteInFull)
{
    constexpr char text[] = "ab\0cd\0e";  // 7 characters
    constexpr auto literal = make_scrambled_literal(text, 0x5B);
    static_assert(literal.length == 7);
    char destination[8];
    std::memset(destination, '#', sizeof destination);
    unscramble_literal(literal, destination);
    EXPECT_EQ(std::memcmp(destination, text, sizeof destination), 0);
    EXPECT_STREQ(destination, "ab");  // what a user of the terminated text sees
}

template <std::size_t L>
std::string unscrambled(const ScrambledLiteral<L>& literal)
{
    char text[L + 1];
    unscramble_literal(literal, text);
    return std::string(text, L);
}

TEST(ScrambledLiteral, ScramblerTextsHave32NonZeroCharacters)
{
    for (const std::string& text : {unscrambled(SCRAMBLER_KEY_TEXT), unscrambled(SCRAMBLER_IV_TEXT)}) {
        EXPECT_EQ(text.size(), 32U);
        EXPECT_EQ(std::strlen(text.c_str()), 32U) << "zero character in " << text;
    }
    EXPECT_NE(unscrambled(SCRAMBLER_KEY_TEXT), unscrambled(SCRAMBLER_IV_TEXT));
}

}  // namespace
