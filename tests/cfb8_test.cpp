// The CFB-8 mode against independent known answers, and the fixed scrambler's properties.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "scramble/cfb8.h"
#include "scramble/literal.h"
#include "scramble/rijndael.h"
#include "scramble/scrambler_literals.h"
#include "vector_file.h"

namespace {

std::vector<std::uint8_t> pattern(std::size_t count, std::uint8_t start)
{
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<std::uint8_t>(start + 13 * i + (i >> 3));
    }
    return bytes;
}

std::vector<std::uint8_t> scrambled(std::vector<std::uint8_t> bytes)
{
    EXPECT_EQ(cfb8_scramble(bytes.data(), static_cast<std::int32_t>(bytes.size())), 0);
    return bytes;
}

TEST(Cfb8, MatchesKnownAnswers)
{
    const std::vector<VectorLine> vectors = read_vector_file("rijndael256-cfb8.txt");
    ASSERT_FALSE(vectors.empty()) << "no vectors read from rijndael256-cfb8.txt";

    for (const VectorLine& vector : vectors) {
        SCOPED_TRACE(testing::Message() << "rijndael256-cfb8.txt line " << vector.line_number);
        std::vector<std::uint8_t> key, iv, plain, cipher;
        ASSERT_TRUE(bytes_from_hex(vector.fields.at("key"), key));
        ASSERT_TRUE(bytes_from_hex(vector.fields.at("iv"), iv));
        ASSERT_TRUE(bytes_from_hex(vector.fields.at("pt"), plain));
        ASSERT_TRUE(bytes_from_hex(vector.fields.at("ct"), cipher));
        ASSERT_EQ(std::to_string(plain.size()), vector.fields.at("len"));
        ASSERT_EQ(cipher.size(), plain.size());
        ASSERT_EQ(iv.size(), 32U);

        RijndaelSchedule schedule;
        ASSERT_EQ(rijndael_set_encrypt_key(key.data(), static_cast<std::uint32_t>(key.size()), &schedule), 1);
        // One byte beyond the count shows that nothing past it is touched.
        std::vector<std::uint8_t> buffer = plain;
        buffer.push_back(0x5A);
        cfb8_encrypt(&schedule, iv.data(), buffer.data(), static_cast<std::int32_t>(plain.size()));
        EXPECT_EQ(buffer.back(), 0x5A);
        buffer.pop_back();
        EXPECT_EQ(hex_of(buffer), hex_of(cipher));
    }
}

TEST(Cfb8Scramble, CountZeroLeavesBufferUnchanged)
{
    const std::vector<std::uint8_t> original = pattern(16, 0x30);
    std::vector<std::uint8_t> buffer = original;
    EXPECT_EQ(cfb8_scramble(buffer.data(), 0), 0);
    EXPECT_EQ(hex_of(buffer), hex_of(original));
}

// The scrambler is the mode over the two literal texts: the key text as a 32-byte key and the
// register text as the initial register. Zero bytes in the input do not end the work early.
TEST(Cfb8Scramble, IsTheModeOverTheLiteralKeyAndRegister)
{
    char key_text[SCRAMBLER_KEY_TEXT.length + 1];
    char register_text[SCRAMBLER_IV_TEXT.length + 1];
    unscramble_literal(SCRAMBLER_KEY_TEXT, key_text);
    unscramble_literal(SCRAMBLER_IV_TEXT, register_text);
    std::uint8_t key[32];
    std::uint8_t initial_register[32];
    std::memcpy(key, key_text, sizeof key);
    std::memcpy(initial_register, register_text, sizeof initial_register);
    RijndaelSchedule schedule;
    ASSERT_EQ(rijndael_set_encrypt_key(key, sizeof key, &schedule), 1);

    for (const std::size_t count : {1U, 12U, 31U, 32U, 33U, 100U}) {
        SCOPED_TRACE(testing::Message() << "count " << count);
        std::vector<std::uint8_t> input = pattern(count, 0x41);
        input[0] = 0;
        input[count / 2] = 0;
        std::vector<std::uint8_t> expected = input;
        cfb8_encrypt(&schedule, initial_register, expected.data(), static_cast<std::int32_t>(count));

        std::vector<std::uint8_t> buffer = input;
        buffer.push_back(0xA5);
        EXPECT_EQ(cfb8_scramble(buffer.data(), static_cast<std::int32_t>(count)), 0);
        EXPECT_EQ(buffer.back(), 0xA5) << "byte past the count written";
        buffer.pop_back();
        EXPECT_EQ(hex_of(buffer), hex_of(expected));
        EXPECT_NE(hex_of(buffer), hex_of(input));
    }
}

// Output byte p depends on input bytes 0..p only, and a change at p always shows at p.
TEST(Cfb8Scramble, OutputsAgreeExactlyAsFarAsInputsAgree)
{
    const std::vector<std::uint8_t> first = pattern(64, 0x07);
    const std::vector<std::uint8_t> first_out = scrambled(first);
    for (const std::size_t k : {0U, 1U, 11U, 31U, 32U, 33U, 63U}) {
        SCOPED_TRACE(testing::Message() << "inputs agree in " << k << " bytes");
        std::vector<std::uint8_t> second = first;
        for (std::size_t i = k; i < second.size(); ++i) {
            second[i] = static_cast<std::uint8_t>(second[i] ^ 0x5C);
        }
        const std::vector<std::uint8_t> second_out = scrambled(second);
        EXPECT_EQ(hex_of(first_out.data(), k), hex_of(second_out.data(), k));
        EXPECT_NE(first_out[k], second_out[k]);
    }
}

TEST(Cfb8Scramble, SameInputGivesSameOutput)
{
    const std::vector<std::uint8_t> text = {'0', '1', 'a', '2', 'b', '3', 'c', '4', 'd', '5', 'e', '6'};
    std::vector<std::uint8_t> once = text;
    std::vector<std::uint8_t> again = text;
    EXPECT_EQ(cfb8_scramble(once.data(), 12), 0);
    EXPECT_EQ(cfb8_scramble(again.data(), 12), 0);
    EXPECT_EQ(hex_of(once), hex_of(again));
    EXPECT_NE(hex_of(once), hex_of(text));
}

}  // namespace
