#pragma once
// HMAC-SHA-256 (RFC 2104, with SHA-256 as FIPS 198-1 names it): the keyed digest of the receipts'
// components and of the per-vendor identifier.

#include <cstddef>
#include <cstdint>

#include "scramble/sha256.h"

constexpr std::size_t HMAC_SHA256_SIZE = SHA256_SIZE;

// A keyed digest in progress: the inner and the outer hash, each begun over its padded key.
struct HmacSha256 {
    Sha256 inner;
    Sha256 outer;
};

// Begins a digest under key (key_size bytes, any length: a key longer than a block is hashed
// first, as RFC 2104 says). The key is not kept, but the state derived from it is as secret:
// hmac_sha256_end wipes it.
void hmac_sha256_begin(HmacSha256* mac, const std::uint8_t* key, std::size_t key_size);

void hmac_sha256_add(HmacSha256* mac, const std::uint8_t* bytes, std::size_t count);

// Writes the digest and wipes the state; begin again before further use.
void hmac_sha256_end(HmacSha256* mac, std::uint8_t digest[HMAC_SHA256_SIZE]);

// The digest of count bytes under key in one call.
void hmac_sha256(const std::uint8_t* key, std::size_t key_size, const std::uint8_t* bytes, std::size_t count,
                 std::uint8_t digest[HMAC_SHA256_SIZE]);
