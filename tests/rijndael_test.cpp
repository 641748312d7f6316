// Rijndael-256 against independent known answers, and the schedule's refusal and status rules,
// on both paths: the tables and the AES instructions (skipped where the processor lacks them).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <set>
#include <vector>

#include "host_processor.h"
#include "scramble/rijndael.h"
#include "vector_file.h"

namespace {

// A schedule whose every word shows whether a set-up wrote it.
RijndaelSchedule marked_schedule()
{
    // Each of the 128 words starts as 0xC0DE0000 plus its index, with rounds 99 and status 0, so
    // any word or field a set-up leaves alone keeps a recognisable value: word 5 still reads
    // 0xC0DE0005.
    RijndaelSchedule schedule;
    for (std::uint32_t i = 0; i < 128; ++i) {
        schedule.round_keys[i] = 0xC0DE0000U + i;
    }
    schedule.rounds = 99;
    schedule.status = 0;
    return schedule;
}

// Byte i is start + 7i wrapped to eight bits, so pattern(3, 0x11) gives 0x11, 0x18, 0x1F.
std::vector<std::uint8_t> pattern(std::size_t count, std::uint8_t start)
{
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<std::uint8_t>(start + 7 * i);
    }
    return bytes;
}

using EncryptBlock = int (*)(const std::uint8_t*, std::uint8_t*, const RijndaelSchedule*);

// One block encryptor under test; hardware marks the one that needs the processor's AES
// instructions, which RijndaelPath::SetUp checks before each test.
struct CipherPath {
    const char* name;
    EncryptBlock encrypt;
    bool hardware;
};

const CipherPath PATHS[] = {
    {"tables", rijndael_encrypt_block, false},
    {"aes_instructions", rijndael_encrypt_block_hardware, true},
};

// Names the path in the test listing, not the record's bytes.
void PrintTo(const CipherPath& path, std::ostream* out)
{
    *out << path.name;
}

class RijndaelPath : public testing::TestWithParam<CipherPath> {
protected:
    void SetUp() override
    {
        // Only the hardware path can be skipped; the tables path runs on every processor.
        if (GetParam().hardware && !host_runs_hardware_cipher()) {
            GTEST_SKIP() << NO_HARDWARE_CIPHER;
        }
    }
    int encrypt(const std::uint8_t* input, std::uint8_t* output, const RijndaelSchedule* schedule) const
    {
        return GetParam().encrypt(input, output, schedule);
    }
};

INSTANTIATE_TEST_SUITE_P(Paths, RijndaelPath, testing::ValuesIn(PATHS),
                         [](const testing::TestParamInfo<CipherPath>& path) { return path.param.name; });

TEST_P(RijndaelPath, MatchesKnownAnswersForEveryKeyLength)
{
    const std::vector<VectorLine> vectors = read_vector_file("rijndael256-ecb.txt");
    ASSERT_FALSE(vectors.empty()) << "no vectors read from rijndael256-ecb.txt";

    // The set lets the end of the test fail if the file lacks any of the three key lengths.
    std::set<std::size_t> key_lengths_seen;
    for (const VectorLine& vector : vectors) {
        SCOPED_TRACE(testing::Message() << "rijndael256-ecb.txt line " << vector.line_number);
        std::vector<std::uint8_t> key, plain, cipher;
        ASSERT_TRUE(bytes_from_hex(vector.fields.at("key"), key));
        ASSERT_TRUE(bytes_from_hex(vector.fields.at("pt"), plain));
        ASSERT_TRUE(bytes_from_hex(vector.fields.at("ct"), cipher));
        ASSERT_EQ(plain.size(), 32U);
        ASSERT_EQ(cipher.size(), 32U);
        key_lengths_seen.insert(key.size());

        // A fresh marked schedule for each vector, so marks left by one set-up cannot hide a word
        // that another set-up failed to write.
        RijndaelSchedule schedule = marked_schedule();
        ASSERT_EQ(rijndael_set_encrypt_key(key.data(), static_cast<std::uint32_t>(key.size()), &schedule), 1);
        // With a 32-byte block the schedule records 14 rounds whatever the key length, and 15
        // round keys of 8 words make the 120 words written.
        EXPECT_EQ(schedule.rounds, 14);
        EXPECT_EQ(schedule.status, 33U);
        // Exactly 120 words: the eight spare words keep their marks.
        for (std::uint32_t i = 120; i < 128; ++i) {
            EXPECT_EQ(schedule.round_keys[i], 0xC0DE0000U + i) << "word " << i;
        }

        std::vector<std::uint8_t> output(32, 0);
        ASSERT_EQ(encrypt(plain.data(), output.data(), &schedule), 1);
        EXPECT_EQ(hex_of(output), hex_of(cipher)) << "key " << hex_of(key);

        // Input and output are one buffer here, and the result must equal the out-of-place one, so
        // the block must be read whole before any of it is overwritten.
        std::vector<std::uint8_t> in_place = plain;
        ASSERT_EQ(encrypt(in_place.data(), in_place.data(), &schedule), 1);
        EXPECT_EQ(hex_of(in_place), hex_of(output)) << "in place differs from out of place";
    }
    EXPECT_EQ(key_lengths_seen, (std::set<std::size_t>{16, 24, 32}));
}

TEST_P(RijndaelPath, RefusesOtherKeyLengths)
{
    // 33 bytes, so even the longest refused length reads inside the buffer.
    const std::vector<std::uint8_t> key = pattern(33, 0x11);
    // Zero, lengths that are no multiple of four, 20 (a multiple of four that is still refused),
    // and 31 and 33 on either side of the accepted 32.
    for (const std::uint32_t length : {0U, 4U, 15U, 20U, 31U, 33U}) {
        SCOPED_TRACE(testing::Message() << "key length " << length);
        RijndaelSchedule schedule = marked_schedule();
        EXPECT_EQ(rijndael_set_encrypt_key(key.data(), length, &schedule), 0);
        // A refusal still writes rounds as 0 and status as 33, yet leaves every round-key word
        // with its mark.
        EXPECT_EQ(schedule.rounds, 0);
        EXPECT_EQ(schedule.status, 33U);
        for (std::uint32_t i = 0; i < 128; ++i) {
            ASSERT_EQ(schedule.round_keys[i], 0xC0DE0000U + i) << "word " << i << " written";
        }

        // Such a schedule still passes the status test and only adds round key 0.
        const std::vector<std::uint8_t> input = pattern(32, 0x40);
        std::vector<std::uint8_t> output(32, 0);
        ASSERT_EQ(encrypt(input.data(), output.data(), &schedule), 1);
        std::vector<std::uint8_t> expected = input;
        for (std::size_t i = 0; i < 32; ++i) {
            // Byte i is XORed with byte i % 4 of word i / 4, least significant first: input byte 4
            // is 0x40 + 28 = 0x5C and word 1 is 0xC0DE0001, giving 0x5D; byte 2 meets 0xDE from
            // word 0, giving 0x4E ^ 0xDE = 0x90.
            const std::uint32_t word = schedule.round_keys[i / 4];
            expected[i] = static_cast<std::uint8_t>(expected[i] ^ (word >> (8 * (i % 4))));
        }
        EXPECT_EQ(hex_of(output), hex_of(expected));
    }
}

TEST_P(RijndaelPath, ScheduleWithoutStatusBitLeavesOutputUntouched)
{
    const std::vector<std::uint8_t> key = pattern(32, 0x01);
    const std::vector<std::uint8_t> input = pattern(32, 0x80);
    // Each status has its lowest bit clear, which 33 has set; 32 differs from 33 in that bit
    // alone, and 0xFFFFFFFE sets every other bit.
    for (const std::uint32_t status : {0U, 32U, 0xFFFFFFFEU}) {
        SCOPED_TRACE(testing::Message() << "status " << status);
        RijndaelSchedule schedule = marked_schedule();
        ASSERT_EQ(rijndael_set_encrypt_key(key.data(), 32, &schedule), 1);
        schedule.status = status;

        // Filled with 0xEE, so any byte written by the refused call shows in the comparison.
        std::vector<std::uint8_t> output(32, 0xEE);
        EXPECT_EQ(encrypt(input.data(), output.data(), &schedule), 0);
        EXPECT_EQ(hex_of(output), hex_of(std::vector<std::uint8_t>(32, 0xEE)));
    }
}

// The tables pass the known answers above; the round count that a schedule records (10, 12 and
// 14 are the cipher's, the rest only reach the clamp and the refusal rule) must lead both paths
// through the same rounds with the same keys.
TEST(RijndaelHardware, FollowsTheTablesForEveryRoundCount)
{
    if (!host_runs_hardware_cipher()) {
        GTEST_SKIP() << NO_HARDWARE_CIPHER;
    }
    const std::vector<std::uint8_t> key = pattern(24, 0x2B);
    const std::vector<std::uint8_t> input = pattern(32, 0x99);
    RijndaelSchedule schedule = marked_schedule();
    // Set once; only rounds changes in the loop, so in each pass both paths read the same
    // round-key words.
    ASSERT_EQ(rijndael_set_encrypt_key(key.data(), 24, &schedule), 1);
    // Negative, zero and small counts, the cipher's 10 and 12, 13 and 15 on either side of 14, and
    // 1000, far more rounds than 128 words could key.
    for (const std::int32_t rounds : {-7, 0, 1, 2, 10, 12, 13, 15, 1000}) {
        SCOPED_TRACE(testing::Message() << "rounds " << rounds);
        schedule.rounds = rounds;
        std::vector<std::uint8_t> tables(32, 0);
        std::vector<std::uint8_t> hardware(32, 0);
        ASSERT_EQ(rijndael_encrypt_block(input.data(), tables.data(), &schedule), 1);
        ASSERT_EQ(rijndael_encrypt_block_hardware(input.data(), hardware.data(), &schedule), 1);
        EXPECT_EQ(hex_of(hardware), hex_of(tables));
    }
}

}  // namespace
