// Rijndael-256 on the ARMv8 cryptography extension.
//
// The file is compiled for the baseline ARMv8-A processor like the rest of the program; only the
// functions marked HARDWARE_CIPHER may use the extension, for the reason the x86-64 file gives:
// an inline function emitted here with the extension enabled could be the copy the linker keeps
// for the whole program.
//
// AESE adds its key, then shifts the rows of its four columns (row r by r) and substitutes;
// AESMC mixes the columns. Each round of the eight-column state runs as AESE with a zero key and
// AESMC on each 128-bit half, then the round key: one TBL over both halves first puts every byte
// where AESE's own row shift takes it to the place this cipher's shift (0, 1, 3, 4 within eight
// columns) wants it.

#include <arm_neon.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "scramble/cfb8.h"
#include "scramble/rijndael.h"

#define HARDWARE_CIPHER [[gnu::target("+crypto")]]

namespace {

// AT_HWCAP bits of the instructions that the hardware path executes (the kernel's HWCAP_ASIMD
// for TBL and HWCAP_AES for AESE and AESMC).
constexpr std::uint32_t FEATURE_ASIMD = 1U << 1;
constexpr std::uint32_t FEATURE_AES = 1U << 3;

constexpr std::int32_t MAX_ROUNDS = 14;
constexpr std::uint32_t STATUS_READY_BIT = 1;
constexpr std::size_t HALF_BYTES = 16;

using HalfBytes = std::array<std::uint8_t, HALF_BYTES>;

// Row r of column c of the next state comes from column c + ROW_SHIFT[r] (mod 8).
constexpr int ROW_SHIFT[4] = {0, 1, 3, 4};

// AESE's row shift takes byte 4((c + r) mod 4) + r of its input to byte 4c + r. So byte
// 4c' + r of the input for half h (columns 4h to 4h + 3) must be the state's row r of column
// ((c' - r) mod 4 + 4h + ROW_SHIFT[r]) mod 8: byte 4m + r of the two halves taken as one table.
constexpr HalfBytes make_half_indexes(int half)
{
    HalfBytes indexes{};
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            const int m = ((c - r + 4) % 4 + 4 * half + ROW_SHIFT[r]) % 8;
            indexes[static_cast<std::size_t>(4 * c + r)] = static_cast<std::uint8_t>(4 * m + r);
        }
    }
    return indexes;
}

constexpr HalfBytes LOW_INDEXES = make_half_indexes(0);
constexpr HalfBytes HIGH_INDEXES = make_half_indexes(1);

// Row 0 is not shifted: byte 0 of each half is its own column's. Row 3 of column 0 comes from
// column 4: AESE takes it from its input column 3, which must hold it.
static_assert(LOW_INDEXES[0] == 0 && HIGH_INDEXES[0] == 16 && LOW_INDEXES[4 * 3 + 3] == 4 * 4 + 3);

// The round keys as registers: the low and the high half of round key r at 2r and 2r + 1. The
// words lie in memory with row r of column j at byte 4j + r (aarch64 Linux is little-endian),
// the block's own byte order.
struct HalfKeys {
    uint8x16_t halves[2 * (MAX_ROUNDS + 1)];
    std::int32_t rounds;  // the schedule's count, at most MAX_ROUNDS; 0 or less: key 0 alone
};

inline void load_keys(const RijndaelSchedule* schedule, HalfKeys* keys)
{
    keys->rounds = schedule->rounds < MAX_ROUNDS ? schedule->rounds : MAX_ROUNDS;
    const std::int32_t last = keys->rounds > 0 ? keys->rounds : 0;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(schedule->round_keys);
    for (std::int32_t r = 0; r <= last; ++r) {
        keys->halves[2 * r] = vld1q_u8(bytes + 32 * r);
        keys->halves[2 * r + 1] = vld1q_u8(bytes + 32 * r + HALF_BYTES);
    }
}

// Encrypts the state held as its two halves in place, with the rounds and refusals of
// rijndael_encrypt_block.
HARDWARE_CIPHER inline void encrypt_halves(uint8x16_t& low, uint8x16_t& high, const HalfKeys& keys)
{
    const uint8x16_t* k = keys.halves;
    low = veorq_u8(low, k[0]);
    high = veorq_u8(high, k[1]);
    if (keys.rounds <= 0) {
        return;
    }
    const uint8x16_t zero = vdupq_n_u8(0);
    const uint8x16_t low_indexes = vld1q_u8(LOW_INDEXES.data());
    const uint8x16_t high_indexes = vld1q_u8(HIGH_INDEXES.data());
    for (std::int32_t r = 1; r < keys.rounds; ++r) {
        const uint8x16x2_t state = {{low, high}};
        low = veorq_u8(vaesmcq_u8(vaeseq_u8(vqtbl2q_u8(state, low_indexes), zero)), k[2 * r]);
        high = veorq_u8(vaesmcq_u8(vaeseq_u8(vqtbl2q_u8(state, high_indexes), zero)), k[2 * r + 1]);
    }
    const uint8x16x2_t state = {{low, high}};
    low = veorq_u8(vaeseq_u8(vqtbl2q_u8(state, low_indexes), zero), k[2 * keys.rounds]);
    high = veorq_u8(vaeseq_u8(vqtbl2q_u8(state, high_indexes), zero), k[2 * keys.rounds + 1]);
}

}  // namespace

bool rijndael_hardware_usable(std::uint32_t features)
{
    constexpr std::uint32_t needed = FEATURE_ASIMD | FEATURE_AES;
    return (features & needed) == needed;
}

HARDWARE_CIPHER int rijndael_encrypt_block_hardware(const std::uint8_t* input, std::uint8_t* output,
                                                    const RijndaelSchedule* schedule)
{
    if ((schedule->status & STATUS_READY_BIT) == 0) {
        return 0;
    }
    HalfKeys keys;
    load_keys(schedule, &keys);
    uint8x16_t low = vld1q_u8(input);
    uint8x16_t high = vld1q_u8(input + HALF_BYTES);
    encrypt_halves(low, high, keys);
    vst1q_u8(output, low);
    vst1q_u8(output + HALF_BYTES, high);
    return 1;
}

HARDWARE_CIPHER void cfb8_encrypt_hardware(const RijndaelSchedule* schedule, const std::uint8_t* initial_register,
                                           std::uint8_t* buffer, std::int32_t count)
{
    // A schedule that was never set up encrypts nothing, and the table path's output block
    // then stays zero: every byte is XORed with 0.
    if ((schedule->status & STATUS_READY_BIT) == 0) {
        return;
    }
    HalfKeys keys;
    load_keys(schedule, &keys);
    // The shift register stays in two registers: bytes 0 to 15 and 16 to 31.
    uint8x16_t low = vld1q_u8(initial_register);
    uint8x16_t high = vld1q_u8(initial_register + HALF_BYTES);
    for (std::int32_t p = 0; p < count; ++p) {
        uint8x16_t output_low = low;
        uint8x16_t output_high = high;
        encrypt_halves(output_low, output_high, keys);
        const auto scrambled = static_cast<std::uint8_t>(buffer[p] ^ vgetq_lane_u8(output_low, 0));
        buffer[p] = scrambled;
        // One byte to the left across both halves, the scrambled byte into byte 31.
        low = vextq_u8(low, high, 1);
        high = vextq_u8(high, vdupq_n_u8(scrambled), 1);
    }
}
