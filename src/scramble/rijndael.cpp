#include "scramble/rijndael.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace {

using ByteTable = std::array<std::uint8_t, 256>;
using WordTable = std::array<std::uint32_t, 256>;

constexpr std::size_t BLOCK_WORDS = 8;        // Nb: eight columns of four bytes
constexpr std::int32_t SCHEDULE_WORDS = 120;  // round keys 0 to 14, eight words each
constexpr std::int32_t MAX_ROUNDS = 14;
constexpr std::uint32_t STATUS_SET_UP = 33;  // bit 0 is what encryption looks at
constexpr std::uint32_t STATUS_READY_BIT = 1;

// ---- Arithmetic in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1 (0x11B), compile time only ----

// Multiplication by x: a left shift, reduced by 0x1B when the top bit falls out.
constexpr std::uint8_t gf_double(std::uint8_t a)
{
    const auto shifted = static_cast<std::uint8_t>(a << 1);
    return (a & 0x80U) != 0 ? static_cast<std::uint8_t>(shifted ^ 0x1BU) : shifted;
}

constexpr std::uint8_t gf_multiply(std::uint8_t a, std::uint8_t b)
{
    std::uint8_t product = 0;
    while (b != 0) {
        if ((b & 1U) != 0) {
            product = static_cast<std::uint8_t>(product ^ a);
        }
        a = gf_double(a);
        b = static_cast<std::uint8_t>(b >> 1);
    }
    return product;
}

// The multiplicative group has order 255, so a^254 is the inverse of a; 0 maps to 0.
constexpr std::uint8_t gf_inverse(std::uint8_t a)
{
    std::uint8_t result = 1;
    std::uint8_t power = a;
    for (unsigned exponent = 254; exponent != 0; exponent >>= 1) {
        if ((exponent & 1U) != 0) {
            result = gf_multiply(result, power);
        }
        power = gf_multiply(power, power);
    }
    return a == 0 ? std::uint8_t{0} : result;
}

constexpr std::uint8_t rotate_byte_left(std::uint8_t b, unsigned n)
{
    return static_cast<std::uint8_t>((b << n) | (b >> (8 - n)));
}

constexpr std::uint32_t rotate_word_left(std::uint32_t w, unsigned n)
{
    return (w << n) | (w >> (32 - n));
}

// ---- Constant tables ----

// S-box: S[x] = A(x^-1) XOR 0x63, where A is the affine map
// b XOR (b <<< 1) XOR (b <<< 2) XOR (b <<< 3) XOR (b <<< 4) over the inverse b.
constexpr ByteTable make_sbox()
{
    ByteTable table{};
    for (std::size_t x = 0; x < table.size(); ++x) {
        const std::uint8_t b = gf_inverse(static_cast<std::uint8_t>(x));
        table[x] = static_cast<std::uint8_t>(b ^ rotate_byte_left(b, 1) ^ rotate_byte_left(b, 2) ^
                                             rotate_byte_left(b, 3) ^ rotate_byte_left(b, 4) ^ 0x63U);
    }
    return table;
}

constexpr ByteTable SBOX = make_sbox();

static_assert(SBOX[0x00] == 0x63 && SBOX[0x01] == 0x7c && SBOX[0x53] == 0xed && SBOX[0xff] == 0x16,
              "S-box differs from the published Rijndael S-box");

// T0[x] = S[x]·[02, 01, 01, 03] with the coefficient of row r in byte r (bits 8r..8r+7):
// the MixColumns column of a substituted byte standing in row 0.
// Tn[x] = T0[x] rotated left by 8n bits: the same byte standing in row n.
constexpr WordTable make_round_table(unsigned row)
{
    WordTable table{};
    for (std::size_t x = 0; x < table.size(); ++x) {
        const std::uint8_t s = SBOX[x];
        const std::uint32_t column = std::uint32_t{gf_multiply(s, 2)} | (std::uint32_t{s} << 8) |
                                     (std::uint32_t{s} << 16) | (std::uint32_t{gf_multiply(s, 3)} << 24);
        table[x] = row == 0 ? column : rotate_word_left(column, 8 * row);
    }
    return table;
}

constexpr WordTable T0 = make_round_table(0);
constexpr WordTable T1 = make_round_table(1);
constexpr WordTable T2 = make_round_table(2);
constexpr WordTable T3 = make_round_table(3);

// The published Te0 entries c66363a5, f87c7c84 and 2c16163a, read with the row-0 byte lowest.
static_assert(T0[0x00] == 0xa56363c6U && T0[0x01] == 0x847c7cf8U && T0[0xff] == 0x3a16162cU,
              "T0 differs from the published forward table");
static_assert(T1[0x00] == 0x6363c6a5U && T2[0x00] == 0x63c6a563U && T3[0x00] == 0xc6a56363U,
              "T1..T3 are not the rotations of T0");

// Fn[x] = S[x] << 8n: SubBytes alone, for the last round and the key expansion.
constexpr WordTable make_final_table(unsigned row)
{
    WordTable table{};
    for (std::size_t x = 0; x < table.size(); ++x) {
        table[x] = std::uint32_t{SBOX[x]} << (8 * row);
    }
    return table;
}

constexpr WordTable F0 = make_final_table(0);
constexpr WordTable F1 = make_final_table(1);
constexpr WordTable F2 = make_final_table(2);
constexpr WordTable F3 = make_final_table(3);

static_assert(F0[0x53] == 0x000000edU && F3[0x00] == 0x63000000U, "F tables misplace the S-box byte");

// rc[k] = x^(k-1) modulo 0x11B, for k = 1..29, stored at index k - 1. A 16-byte key needs
// all 29: 120 words in steps of 4 after the first 4.
constexpr std::int32_t ROUND_CONSTANT_COUNT = 29;

constexpr std::array<std::uint8_t, ROUND_CONSTANT_COUNT> make_round_constants()
{
    std::array<std::uint8_t, ROUND_CONSTANT_COUNT> constants{};
    std::uint8_t value = 1;
    for (auto& constant : constants) {
        constant = value;
        value = gf_double(value);
    }
    return constants;
}

constexpr auto ROUND_CONSTANTS = make_round_constants();

static_assert(ROUND_CONSTANTS[0] == 0x01 && ROUND_CONSTANTS[8] == 0x1b && ROUND_CONSTANTS[9] == 0x36 &&
                  ROUND_CONSTANTS[28] == 0xc5,
              "round constants differ from the published sequence");

// ---- Byte and word order: row r of a column is bits 8r..8r+7 of its word ----

constexpr std::uint32_t load_le32(const std::uint8_t* bytes)
{
    return std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16) |
           (std::uint32_t{bytes[3]} << 24);
}

constexpr void store_le32(std::uint8_t* bytes, std::uint32_t word)
{
    bytes[0] = static_cast<std::uint8_t>(word);
    bytes[1] = static_cast<std::uint8_t>(word >> 8);
    bytes[2] = static_cast<std::uint8_t>(word >> 16);
    bytes[3] = static_cast<std::uint8_t>(word >> 24);
}

constexpr std::size_t byte_0(std::uint32_t w) { return w & 0xFFU; }
constexpr std::size_t byte_1(std::uint32_t w) { return (w >> 8) & 0xFFU; }
constexpr std::size_t byte_2(std::uint32_t w) { return (w >> 16) & 0xFFU; }
constexpr std::size_t byte_3(std::uint32_t w) { return w >> 24; }

// Column j of the next state takes row r from column j + offset(r), offsets 0, 1, 3, 4:
// ShiftRows of an eight-column state.
constexpr std::size_t column(std::size_t j, std::size_t offset) { return (j + offset) % BLOCK_WORDS; }

}  // namespace

int rijndael_set_encrypt_key(const std::uint8_t* key, std::uint32_t key_length, RijndaelSchedule* schedule)
{
    schedule->status = STATUS_SET_UP;
    if (key_length != 16 && key_length != 24 && key_length != 32) {
        schedule->rounds = 0;
        return 0;
    }
    const auto key_words = static_cast<std::int32_t>(key_length / 4);
    schedule->rounds = (key_words > 8 ? key_words : 8) + 6;  // max(Nk, Nb) + 6

    std::uint32_t* w = schedule->round_keys;
    for (std::int32_t i = 0; i < key_words; ++i) {
        w[i] = load_le32(key + 4 * i);
    }
    for (std::int32_t i = key_words; i < SCHEDULE_WORDS; ++i) {
        std::uint32_t t = w[i - 1];
        if (i % key_words == 0) {
            // SubWord(RotWord(t)) with the round constant in row 0.
            t = F0[byte_1(t)] ^ F1[byte_2(t)] ^ F2[byte_3(t)] ^ F3[byte_0(t)] ^
                ROUND_CONSTANTS[static_cast<std::size_t>(i / key_words - 1)];
        } else if (key_words == 8 && i % 8 == 4) {
            t = F0[byte_0(t)] ^ F1[byte_1(t)] ^ F2[byte_2(t)] ^ F3[byte_3(t)];
        }
        w[i] = w[i - key_words] ^ t;
    }
    return 1;
}

int rijndael_encrypt_block(const std::uint8_t* input, std::uint8_t* output, const RijndaelSchedule* schedule)
{
    if ((schedule->status & STATUS_READY_BIT) == 0) {
        return 0;
    }
    const std::uint32_t* w = schedule->round_keys;
    // The schedule holds no more than 14 rounds' keys; a larger count is not a set-up's result.
    const std::int32_t rounds = schedule->rounds < MAX_ROUNDS ? schedule->rounds : MAX_ROUNDS;

    std::uint32_t s[BLOCK_WORDS];
    std::uint32_t t[BLOCK_WORDS];
    for (std::size_t j = 0; j < BLOCK_WORDS; ++j) {
        s[j] = load_le32(input + 4 * j) ^ w[j];
        t[j] = s[j];
    }
    // A refused set-up records 0 rounds: then only round key 0 is added.
    if (rounds > 0) {
        for (std::int32_t r = 1; r < rounds; ++r) {
            const std::uint32_t* k = w + 8 * r;
            for (std::size_t j = 0; j < BLOCK_WORDS; ++j) {
                t[j] = T0[byte_0(s[j])] ^ T1[byte_1(s[column(j, 1)])] ^ T2[byte_2(s[column(j, 3)])] ^
                       T3[byte_3(s[column(j, 4)])] ^ k[j];
            }
            for (std::size_t j = 0; j < BLOCK_WORDS; ++j) {
                s[j] = t[j];
            }
        }
        const std::uint32_t* k = w + 8 * rounds;
        for (std::size_t j = 0; j < BLOCK_WORDS; ++j) {
            t[j] = F0[byte_0(s[j])] ^ F1[byte_1(s[column(j, 1)])] ^ F2[byte_2(s[column(j, 3)])] ^
                   F3[byte_3(s[column(j, 4)])] ^ k[j];
        }
    }
    for (std::size_t j = 0; j < BLOCK_WORDS; ++j) {
        store_le32(output + 4 * j, t[j]);
    }
    return 1;
}
