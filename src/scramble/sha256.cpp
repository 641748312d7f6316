/*
 * Computes SHA-256 as FIPS 180-4 defines it, deriving its 64 round constants and 8 initial words
 * at compile time from the first 64 primes by an integer root search, checked against the
 * standard's values. A hash goes begin, any number of adds, then end; add gathers bytes in pending
 * until a whole block is there for compress, and length, the running byte count, also tells how
 * many bytes pending holds.
 */
#include "scramble/sha256.h"

#include <array>
#include <cstring>

namespace {

// ---- The constants, derived at compile time from the primes as FIPS 180-4 section 4.2.2 and
// 5.3.3 define them ----

// A product of up to 128 bits, as (high, low) 64-bit halves. Compile time only, and portable to
// the 32-bit targets, which have no 128-bit integer type.
struct Wide {
    std::uint64_t high;
    std::uint64_t low;
};

// Splits each factor into 32-bit halves; middle sums three values below 2^32 each, so it cannot
// overflow, and its upper half is the carry into the high word.
constexpr Wide multiply_wide(std::uint64_t a, std::uint64_t b)
{
    const std::uint64_t a_low = a & 0xFFFFFFFFU;
    const std::uint64_t a_high = a >> 32;
    const std::uint64_t b_low = b & 0xFFFFFFFFU;
    const std::uint64_t b_high = b >> 32;
    const std::uint64_t low_low = a_low * b_low;
    const std::uint64_t low_high = a_low * b_high;
    const std::uint64_t high_low = a_high * b_low;
    const std::uint64_t middle = (low_low >> 32) + (low_high & 0xFFFFFFFFU) + (high_low & 0xFFFFFFFFU);
    return {a_high * b_high + (low_high >> 32) + (high_low >> 32) + (middle >> 32),
            (middle << 32) | (low_low & 0xFFFFFFFFU)};
}

// a * b where the whole product stays below 2^128.
constexpr Wide multiply_wide(Wide a, std::uint64_t b)
{
    // The caller keeps a.high * b plus the carry within 64 bits; for root_fraction's cubes, below
    // 2^108, the high half stays below 2^44.
    const Wide low = multiply_wide(a.low, b);
    return {low.high + a.high * b, low.low};
}

constexpr bool at_most(Wide a, Wide b)
{
    return a.high < b.high || (a.high == b.high && a.low <= b.low);
}

// The first 32 bits of the fractional part of the square (root 2) or cube (root 3) root of
// prime: the low 32 bits of the largest x with x^root <= prime * 2^(32 * root). For the primes
// below 312 that x stays below 2^36, and its powers below 2^108.
constexpr std::uint32_t root_fraction(std::uint64_t prime, int root)
{
    // The target is prime * 2^64 for a square root and prime * 2^96 for a cube root, both exact in
    // the high word. For prime 2 and root 2 the search ends at x = 0x16A09E667, whose low 32 bits,
    // 0x6A09E667, are INITIAL_STATE[0].
    const Wide target = root == 2 ? Wide{prime, 0} : Wide{prime << 32, 0};
    std::uint64_t low = 0;
    std::uint64_t high = std::uint64_t{1} << 36;  // x lies in [low, high)
    // Binary search keeping low^root at most the target and high^root above it, so low ends as the
    // largest such x.
    while (high - low > 1) {
        const std::uint64_t middle = low + (high - low) / 2;
        Wide power = multiply_wide(middle, middle);
        if (root == 3) {
            power = multiply_wide(power, middle);
        }
        if (at_most(power, target)) {
            low = middle;
        } else {
            high = middle;
        }
    }
    // The bits above 32 are the root's integer part, 1 in the example above; the mask keeps only
    // the fraction.
    return static_cast<std::uint32_t>(low & 0xFFFFFFFFU);
}

constexpr std::array<std::uint64_t, 64> first_primes()
{
    std::array<std::uint64_t, 64> primes{};
    std::size_t found = 0;
    for (std::uint64_t candidate = 2; found < primes.size(); ++candidate) {
        bool prime = true;
        // Trial division by the primes already found, stopping once the divisor's square passes
        // the candidate.
        for (std::size_t i = 0; i < found && primes[i] * primes[i] <= candidate; ++i) {
            prime = prime && candidate % primes[i] != 0;
        }
        if (prime) {
            primes[found++] = candidate;
        }
    }
    return primes;
}

constexpr std::array<std::uint64_t, 64> PRIMES = first_primes();

// K[t]: the cube roots of the first 64 primes.
constexpr std::array<std::uint32_t, 64> make_round_constants()
{
    std::array<std::uint32_t, 64> constants{};
    for (std::size_t t = 0; t < constants.size(); ++t) {
        constants[t] = root_fraction(PRIMES[t], 3);
    }
    return constants;
}

// H(0): the square roots of the first 8 primes.
constexpr std::array<std::uint32_t, 8> make_initial_state()
{
    std::array<std::uint32_t, 8> state{};
    for (std::size_t i = 0; i < state.size(); ++i) {
        state[i] = root_fraction(PRIMES[i], 2);
    }
    return state;
}

constexpr std::array<std::uint32_t, 64> K = make_round_constants();
constexpr std::array<std::uint32_t, 8> INITIAL_STATE = make_initial_state();

static_assert(PRIMES[63] == 311);
static_assert(K[0] == 0x428A2F98 && K[1] == 0x71374491 && K[31] == 0x14292967 && K[63] == 0xC67178F2,
              "FIPS 180-4, section 4.2.2");
static_assert(INITIAL_STATE[0] == 0x6A09E667 && INITIAL_STATE[3] == 0xA54FF53A && INITIAL_STATE[7] == 0x5BE0CD19,
              "FIPS 180-4, section 5.3.3");

// ---- The compression ----

constexpr std::uint32_t load_be32(const std::uint8_t* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
           static_cast<std::uint32_t>(bytes[2]) << 8 | static_cast<std::uint32_t>(bytes[3]);
}

constexpr void store_be32(std::uint8_t* bytes, std::uint32_t word)
{
    bytes[0] = static_cast<std::uint8_t>(word >> 24);
    bytes[1] = static_cast<std::uint8_t>(word >> 16);
    bytes[2] = static_cast<std::uint8_t>(word >> 8);
    bytes[3] = static_cast<std::uint8_t>(word);
}

constexpr std::uint32_t rotate_right(std::uint32_t word, unsigned count)
{
    return (word >> count) | (word << (32 - count));
}

void compress(std::uint32_t state[8], const std::uint8_t block[SHA256_BLOCK_SIZE])
{
    std::uint32_t w[64];
    for (std::size_t t = 0; t < 16; ++t) {
        w[t] = load_be32(block + 4 * t);
    }
    for (std::size_t t = 16; t < 64; ++t) {
        // The schedule extends the block's 16 words to 64 with the standard's small sigma
        // functions.
        const std::uint32_t sigma0 = rotate_right(w[t - 15], 7) ^ rotate_right(w[t - 15], 18) ^ (w[t - 15] >> 3);
        const std::uint32_t sigma1 = rotate_right(w[t - 2], 17) ^ rotate_right(w[t - 2], 19) ^ (w[t - 2] >> 10);
        w[t] = sigma1 + w[t - 7] + sigma0 + w[t - 16];
    }
    std::uint32_t a = state[0];
    std::uint32_t b = state[1];
    std::uint32_t c = state[2];
    std::uint32_t d = state[3];
    std::uint32_t e = state[4];
    std::uint32_t f = state[5];
    std::uint32_t g = state[6];
    std::uint32_t h = state[7];
    for (std::size_t t = 0; t < 64; ++t) {
        const std::uint32_t sum1 = rotate_right(e, 6) ^ rotate_right(e, 11) ^ rotate_right(e, 25);
        // Ch picks f's bits where e is 1 and g's where it is 0; Maj takes the majority bit of a, b
        // and c.
        const std::uint32_t choice = (e & f) ^ (~e & g);
        const std::uint32_t t1 = h + sum1 + choice + K[t] + w[t];
        const std::uint32_t sum0 = rotate_right(a, 2) ^ rotate_right(a, 13) ^ rotate_right(a, 22);
        const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        const std::uint32_t t2 = sum0 + majority;
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // The block's result is added into the previous state word by word, modulo 2^32.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

}  // namespace

void sha256_begin(Sha256* hash)
{
    for (std::size_t i = 0; i < INITIAL_STATE.size(); ++i) {
        hash->state[i] = INITIAL_STATE[i];
    }
    hash->length = 0;
}

void sha256_add(Sha256* hash, const std::uint8_t* bytes, std::size_t count)
{
    if (count == 0) {
        return;
    }
    // Only whole blocks are compressed, so the byte count modulo the block size is how many bytes
    // wait in pending: after 70 bytes, 6.
    std::size_t used = static_cast<std::size_t>(hash->length % SHA256_BLOCK_SIZE);
    hash->length += count;
    if (used > 0) {
        const std::size_t taken = count < SHA256_BLOCK_SIZE - used ? count : SHA256_BLOCK_SIZE - used;
        std::memcpy(hash->pending + used, bytes, taken);
        bytes += taken;
        count -= taken;
        used += taken;
        // The new bytes did not fill the block, so all of them now sit in pending.
        if (used < SHA256_BLOCK_SIZE) {
            return;
        }
        compress(hash->state, hash->pending);
    }
    // Whole blocks are compressed straight from the caller's bytes, without passing through
    // pending.
    for (; count >= SHA256_BLOCK_SIZE; bytes += SHA256_BLOCK_SIZE, count -= SHA256_BLOCK_SIZE) {
        compress(hash->state, bytes);
    }
    if (count > 0) {
        std::memcpy(hash->pending, bytes, count);
    }
}

void sha256_end(Sha256* hash, std::uint8_t digest[SHA256_SIZE])
{
    // A 1 bit, zeros up to 56 bytes into a block, then the message's length in bits.
    const std::uint64_t bits = hash->length * 8;
    std::size_t used = static_cast<std::size_t>(hash->length % SHA256_BLOCK_SIZE);
    hash->pending[used++] = 0x80;
    // The last 8 bytes of the final block hold the length, so when the 0x80 byte leaves fewer than
    // 8 free the padding takes a second block: a 56-byte message ends in two blocks, a 55-byte one
    // in one.
    if (used > SHA256_BLOCK_SIZE - 8) {
        std::memset(hash->pending + used, 0, SHA256_BLOCK_SIZE - used);
        compress(hash->state, hash->pending);
        used = 0;
    }
    std::memset(hash->pending + used, 0, SHA256_BLOCK_SIZE - 8 - used);
    // The bit length goes in big-endian as two 32-bit halves, high half first.
    store_be32(hash->pending + SHA256_BLOCK_SIZE - 8, static_cast<std::uint32_t>(bits >> 32));
    store_be32(hash->pending + SHA256_BLOCK_SIZE - 4, static_cast<std::uint32_t>(bits));
    compress(hash->state, hash->pending);
    for (std::size_t i = 0; i < 8; ++i) {
        store_be32(digest + 4 * i, hash->state[i]);
    }
}

void sha256(const std::uint8_t* bytes, std::size_t count, std::uint8_t digest[SHA256_SIZE])
{
    Sha256 hash;
    sha256_begin(&hash);
    sha256_add(&hash, bytes, count);
    sha256_end(&hash, digest);
    // The one-call form hashes keys too (HMAC's long ones): nothing of them stays on the stack.
    wipe_bytes(&hash, sizeof hash);
}

void wipe_bytes(void* bytes, std::size_t count)
{
    // Volatile stores count as observable behaviour, so the compiler may not drop them even though
    // the bytes are never read again.
    volatile std::uint8_t* at = static_cast<volatile std::uint8_t*>(bytes);
    for (std::size_t i = 0; i < count; ++i) {
        at[i] = 0;
    }
}
