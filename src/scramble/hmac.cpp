/*
 * Computes HMAC-SHA-256 with two SHA-256 states: begin feeds the inner one the key block XORed
 * with 0x36 and the outer one the same block XORed with 0x5C, add feeds message bytes to the inner
 * one only, and end hashes the inner digest into the outer to give the result. Calls go begin, any
 * adds, then end, which wipes both states.
 */
#include "scramble/hmac.h"

#include <cstring>

namespace {

constexpr std::uint8_t INNER_PAD = 0x36;
constexpr std::uint8_t OUTER_PAD = 0x5C;

}  // namespace

void hmac_sha256_begin(HmacSha256* mac, const std::uint8_t* key, std::size_t key_size)
{
    // The key as one block: hashed when longer, zeros after it when shorter.
    std::uint8_t block[SHA256_BLOCK_SIZE] = {};
    // A key exactly one block long is copied unchanged; only a longer one is hashed, its digest
    // filling the front of the block and zeros the rest.
    if (key_size > SHA256_BLOCK_SIZE) {
        sha256(key, key_size, block);
    } else if (key_size > 0) {
        std::memcpy(block, key, key_size);
    }
    std::uint8_t padded[SHA256_BLOCK_SIZE];
    for (std::size_t i = 0; i < SHA256_BLOCK_SIZE; ++i) {
        padded[i] = static_cast<std::uint8_t>(block[i] ^ INNER_PAD);
    }
    sha256_begin(&mac->inner);
    sha256_add(&mac->inner, padded, sizeof padded);
    for (std::size_t i = 0; i < SHA256_BLOCK_SIZE; ++i) {
        padded[i] = static_cast<std::uint8_t>(block[i] ^ OUTER_PAD);
    }
    sha256_begin(&mac->outer);
    sha256_add(&mac->outer, padded, sizeof padded);
    wipe_bytes(block, sizeof block);
    wipe_bytes(padded, sizeof padded);
}

void hmac_sha256_add(HmacSha256* mac, const std::uint8_t* bytes, std::size_t count)
{
    sha256_add(&mac->inner, bytes, count);
}

void hmac_sha256_end(HmacSha256* mac, std::uint8_t digest[HMAC_SHA256_SIZE])
{
    std::uint8_t inner[SHA256_SIZE];
    sha256_end(&mac->inner, inner);
    sha256_add(&mac->outer, inner, sizeof inner);
    sha256_end(&mac->outer, digest);
    wipe_bytes(inner, sizeof inner);
    wipe_bytes(mac, sizeof *mac);
}

void hmac_sha256(const std::uint8_t* key, std::size_t key_size, const std::uint8_t* bytes, std::size_t count,
                 std::uint8_t digest[HMAC_SHA256_SIZE])
{
    HmacSha256 mac;
    hmac_sha256_begin(&mac, key, key_size);
    hmac_sha256_add(&mac, bytes, count);
    hmac_sha256_end(&mac, digest);
}
