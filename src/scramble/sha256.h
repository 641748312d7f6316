#pragma once
// SHA-256 (FIPS 180-4): the hash under the receipts' and the per-vendor identifiers' HMAC.

#include <cstddef>
#include <cstdint>

constexpr std::size_t SHA256_SIZE = 32;        // bytes of a digest
constexpr std::size_t SHA256_BLOCK_SIZE = 64;  // bytes the compression takes at a time

// A hash in progress. Begin, add any number of pieces, end: the digest is that of the pieces
// joined, however they were cut.
struct Sha256 {
    std::uint32_t state[8];
    std::uint64_t length;                   // bytes added so far
    std::uint8_t pending[SHA256_BLOCK_SIZE];  // the bytes of a block not yet compressed
};

void sha256_begin(Sha256* hash);

// Adds count bytes (bytes may be null when count is 0).
void sha256_add(Sha256* hash, const std::uint8_t* bytes, std::size_t count);

// Pads, compresses the last block and writes the digest. The hash must be begun again before
// further use.
void sha256_end(Sha256* hash, std::uint8_t digest[SHA256_SIZE]);

// The digest of count bytes in one call.
void sha256(const std::uint8_t* bytes, std::size_t count, std::uint8_t digest[SHA256_SIZE]);

// Overwrites count bytes with zeros in a way the compiler may not leave out because the bytes
// are not read again: memory that held a key or a state derived from one.
void wipe_bytes(void* bytes, std::size_t count);
