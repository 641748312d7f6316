// The CFB-8 mode against independent known answers, and the fixed scrambler's properties.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <thread>
#include <vector>

#include "fake_platform.h"
#include "host_processor.h"
#include "platform/processor.h"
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

using EncryptText = void (*)(const RijndaelSchedule*, const std::uint8_t*, std::uint8_t*, std::int32_t);

struct ModePath {
    const char* name;
    EncryptText encrypt;
    bool hardware;
};

const ModePath PATHS[] = {
    {"tables", cfb8_encrypt, false},
    {"aes_instructions", cfb8_encrypt_hardware, true},
};

// Names the path in the test listing, not the record's bytes.
void PrintTo(const ModePath& path, std::ostream* out)
{
    *out << path.name;
}

class Cfb8Path : public testing::TestWithParam<ModePath> {
protected:
    void SetUp() override
    {
        if (GetParam().hardware && !host_runs_hardware_cipher()) {
            GTEST_SKIP() << NO_HARDWARE_CIPHER;
        }
    }
};

INSTANTIATE_TEST_SUITE_P(Paths, Cfb8Path, testing::ValuesIn(PATHS),
                         [](const testing::TestParamInfo<ModePath>& path) { return path.param.name; });

TEST_P(Cfb8Path, MatchesKnownAnswers)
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
        GetParam().encrypt(&schedule, iv.data(), buffer.data(), static_cast<std::int32_t>(plain.size()));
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
// register text as the initial register, on whichever path the processor allows. Zero bytes in
// the input do not end the work early.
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

    for (const bool hardware : {false, true}) {
        SCOPED_TRACE(hardware ? "processor with the AES instructions" : "processor without them");
        if (hardware && !host_runs_hardware_cipher()) {
            std::printf("hardware path not run: %s\n", NO_HARDWARE_CIPHER);
            continue;
        }
        reset_fake_platform();
        fake_platform().cpuid[1] = {0x000906EA, 0, hardware ? HARDWARE_CIPHER_FEATURES : 0, 0};
        EXPECT_EQ(scrambler_uses_hardware(), hardware);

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
    reset_fake_platform();
}

// The path follows the processor's feature bits, every one that this build's path needs, and the
// choice is made once: the processor is not asked again, and a change of its answer is not seen
// until the kept state is dropped. Only the choice is looked at here, so no case executes an instruction.
TEST(Cfb8Scramble, ChoosesItsPathOnceByTheFeatureBits)
{
    const struct {
        const char* name;
        std::uint32_t features;
        bool hardware;
    } cases[] = {
        {"none", 0, false},
        {"AES-NI alone", 1U << 25, false},
        {"AES-NI and SSE4.1, no SSSE3", (1U << 25) | (1U << 19), false},
        {"AES-NI and SSSE3, no SSE4.1", (1U << 25) | (1U << 9), false},
        {"SSSE3 and SSE4.1, no AES-NI", (1U << 19) | (1U << 9), false},
        {"all but the lowest needed", HARDWARE_CIPHER_FEATURES & (HARDWARE_CIPHER_FEATURES - 1), false},
        {"all needed", HARDWARE_CIPHER_FEATURES, true},
        {"every bit", 0xFFFFFFFFU, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_fake_platform();
        fake_platform().cpuid[1] = {0x000906EA, 0, c.features, 0};
        EXPECT_EQ(scrambler_uses_hardware(), c.hardware);
        const int asked = fake_platform().cpuid_calls;
        EXPECT_GT(asked, 0);

        fake_platform().cpuid[1][2] = c.hardware ? 0 : HARDWARE_CIPHER_FEATURES;
        EXPECT_EQ(scrambler_uses_hardware(), c.hardware);
        EXPECT_EQ(fake_platform().cpuid_calls, asked);
        forget_scrambler();
        EXPECT_EQ(scrambler_uses_hardware(), c.hardware) << "the processor's record is kept apart";
        forget_processor_identification();
        forget_scrambler();
        EXPECT_EQ(scrambler_uses_hardware(), !c.hardware) << "asked again after both were dropped";
    }
    reset_fake_platform();
}

// First calls from several threads at once: one builds the kept key, the others set up their
// own meanwhile, and every one scrambles as a lone call does.
TEST(Cfb8Scramble, ConcurrentFirstCallsAgree)
{
    reset_fake_platform();
    const std::vector<std::uint8_t> text = pattern(40, 0x21);
    const std::vector<std::uint8_t> expected = scrambled(text);
    ProcessorIdentification processor;
    processor_identification(&processor);  // the fake processor is not made for threads; ask it first
    for (int attempt = 0; attempt < 20; ++attempt) {
        forget_scrambler();
        std::vector<std::vector<std::uint8_t>> results(8, text);
        std::vector<std::thread> threads;
        for (std::vector<std::uint8_t>& result : results) {
            threads.emplace_back([&result] { cfb8_scramble(result.data(), static_cast<std::int32_t>(result.size())); });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        for (const std::vector<std::uint8_t>& result : results) {
            ASSERT_EQ(hex_of(result), hex_of(expected)) << "attempt " << attempt;
        }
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
