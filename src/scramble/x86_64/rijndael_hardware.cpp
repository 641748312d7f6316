// Rijndael-256 on the AES instructions.
//
// The file is compiled for the baseline x86-64 processor like the rest of the program; only the
// functions marked HARDWARE_CIPHER may use AES-NI, SSSE3 and SSE4.1. Compiling the whole file
// with -maes -msse4.1 instead would let the compiler use those instructions in every inline
// function it emits here (from the standard headers, say), and the linker may keep such a copy
// for the whole program, which would then fail on a processor without them.

#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "scramble/cfb8.h"
#include "scramble/rijndael.h"

#define HARDWARE_CIPHER [[gnu::target("aes,ssse3,sse4.1")]]

namespace {

// Leaf 1 ECX bits of the instructions that the hardware path executes.
constexpr std::uint32_t FEATURE_SSSE3 = 1U << 9;
constexpr std::uint32_t FEATURE_SSE41 = 1U << 19;
constexpr std::uint32_t FEATURE_AES = 1U << 25;

constexpr std::int32_t MAX_ROUNDS = 14;
constexpr std::uint32_t STATUS_READY_BIT = 1;
constexpr std::size_t HALF_BYTES = 16;

using HalfBytes = std::array<std::uint8_t, HALF_BYTES>;

// Row r of column c of the next state comes from column c + ROW_SHIFT[r] (mod 8).
constexpr int ROW_SHIFT[4] = {0, 1, 3, 4};

// AESENC shifts row r of its 128-bit half left by r columns (mod 4) before it substitutes and
// mixes: byte 4c + r of its output comes from byte 4((c + r) mod 4) + r of its input. So byte
// 4c' + r of AESENC's input for the low half (columns 0 to 3) must be the state's row r of
// column m = ((c' - r) mod 4 + ROW_SHIFT[r]) mod 8, and for the high half the same column moved
// on by 4. Column m lies in the same half or in the other one, at byte 4(m mod 4) + r of it: the
// blend takes the other half's byte at exactly those places where it is needed, then the
// shuffle moves every byte to where AESENC's own shift expects it. Both masks serve both halves
// (the high half blends with the low half's bytes).
struct HalfPermutation {
    HalfBytes shuffle;  // pshufb indexes: input byte q takes blended byte shuffle[q]
    HalfBytes blend;    // pblendvb mask: 0x80 where the byte comes from the other half
};

constexpr HalfPermutation make_half_permutation()
{
    HalfPermutation permutation{};
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            const int m = ((c - r + 4) % 4 + ROW_SHIFT[r]) % 8;
            const int source = 4 * (m % 4) + r;
            permutation.shuffle[static_cast<std::size_t>(4 * c + r)] = static_cast<std::uint8_t>(source);
            permutation.blend[static_cast<std::size_t>(source)] = m >= 4 ? 0x80 : 0x00;
        }
    }
    return permutation;
}

constexpr HalfPermutation HALF_PERMUTATION = make_half_permutation();

// The masks of Intel's AES-NI white paper for Rijndael with a 256-bit block.
static_assert(HALF_PERMUTATION.shuffle == HalfBytes{0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13, 2, 3},
              "shuffle differs from the published Rijndael-256 mask");
static_assert(HALF_PERMUTATION.blend == HalfBytes{0, 0x80, 0x80, 0x80, 0, 0, 0x80, 0x80, 0, 0, 0x80, 0x80, 0, 0, 0,
                                                  0x80},
              "blend differs from the published Rijndael-256 mask");

// 16 bytes as one register. The round keys' words lie in memory with row r of column j at byte
// 4j + r (x86 is little-endian), which is the block's own byte order, so four words load as a
// half of the state.
inline __m128i load_half(const void* bytes)
{
    return _mm_loadu_si128(static_cast<const __m128i*>(bytes));
}

// The round keys as registers: the low and the high half of round key r at 2r and 2r + 1.
struct HalfKeys {
    __m128i halves[2 * (MAX_ROUNDS + 1)];
    std::int32_t rounds;  // the schedule's count, at most MAX_ROUNDS; 0 or less: key 0 alone
};

inline void load_keys(const RijndaelSchedule* schedule, HalfKeys* keys)
{
    keys->rounds = schedule->rounds < MAX_ROUNDS ? schedule->rounds : MAX_ROUNDS;
    const std::int32_t last = keys->rounds > 0 ? keys->rounds : 0;
    for (std::int32_t r = 0; r <= last; ++r) {
        keys->halves[2 * r] = load_half(schedule->round_keys + 8 * r);
        keys->halves[2 * r + 1] = load_half(schedule->round_keys + 8 * r + 4);
    }
}

// Encrypts the state held as its two halves in place, with the rounds and refusals of
// rijndael_encrypt_block.
HARDWARE_CIPHER inline void encrypt_halves(__m128i& low, __m128i& high, const HalfKeys& keys)
{
    const __m128i* k = keys.halves;
    low = _mm_xor_si128(low, k[0]);
    high = _mm_xor_si128(high, k[1]);
    if (keys.rounds <= 0) {
        return;
    }
    const __m128i shuffle = load_half(HALF_PERMUTATION.shuffle.data());
    const __m128i blend = load_half(HALF_PERMUTATION.blend.data());
    for (std::int32_t r = 1; r < keys.rounds; ++r) {
        const __m128i low_in = _mm_shuffle_epi8(_mm_blendv_epi8(low, high, blend), shuffle);
        const __m128i high_in = _mm_shuffle_epi8(_mm_blendv_epi8(high, low, blend), shuffle);
        low = _mm_aesenc_si128(low_in, k[2 * r]);
        high = _mm_aesenc_si128(high_in, k[2 * r + 1]);
    }
    const __m128i low_in = _mm_shuffle_epi8(_mm_blendv_epi8(low, high, blend), shuffle);
    const __m128i high_in = _mm_shuffle_epi8(_mm_blendv_epi8(high, low, blend), shuffle);
    low = _mm_aesenclast_si128(low_in, k[2 * keys.rounds]);
    high = _mm_aesenclast_si128(high_in, k[2 * keys.rounds + 1]);
}

}  // namespace

bool rijndael_hardware_usable(std::uint32_t features)
{
    constexpr std::uint32_t needed = FEATURE_AES | FEATURE_SSSE3 | FEATURE_SSE41;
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
    __m128i low = load_half(input);
    __m128i high = load_half(input + HALF_BYTES);
    encrypt_halves(low, high, keys);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(output), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(output + HALF_BYTES), high);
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
    __m128i low = load_half(initial_register);
    __m128i high = load_half(initial_register + HALF_BYTES);
    for (std::int32_t p = 0; p < count; ++p) {
        __m128i output_low = low;
        __m128i output_high = high;
        encrypt_halves(output_low, output_high, keys);
        const auto scrambled =
            static_cast<std::uint8_t>(buffer[p] ^ static_cast<std::uint8_t>(_mm_cvtsi128_si32(output_low)));
        buffer[p] = scrambled;
        // One byte to the left across both halves, the scrambled byte into byte 31.
        low = _mm_alignr_epi8(high, low, 1);
        high = _mm_or_si128(_mm_srli_si128(high, 1), _mm_slli_si128(_mm_cvtsi32_si128(scrambled), 15));
    }
}
