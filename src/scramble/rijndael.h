#pragma once
// Rijndael with a 256-bit block (eight columns), encrypting direction only.

#include <cstdint>

struct RijndaelSchedule {
    std::uint32_t round_keys[128];  // round key r in words 8r..8r+7; words 120..127 unused
    std::int32_t rounds;            // 14 after a successful set-up, 0 after a refused one
    std::uint32_t status;           // 33 after every set-up; encryption needs bit 0
};

// Expands a key of 16, 24 or 32 bytes. Returns 1 when the schedule was built, 0 when the
// length was refused (rounds is then 0).
int rijndael_set_encrypt_key(const std::uint8_t* key, std::uint32_t key_length, RijndaelSchedule* schedule);

// Encrypts one 32-byte block. Returns 1, or 0 without writing when the schedule was never set
// up. Every input byte is read before the first output byte is written, so input and output
// may be the same buffer. The round count is the schedule's (10, 12 or 14); a schedule whose
// set-up refused the key (0 rounds) only adds round key 0.
int rijndael_encrypt_block(const std::uint8_t* input, std::uint8_t* output, const RijndaelSchedule* schedule);

// ---- The same cipher on the processor's AES instructions ----
//
// Each round of the eight-column state runs as two AES rounds, one on each 128-bit half, after a
// byte blend and shuffle that turn the AES row shifts (0, 1, 2, 3 within four columns) into this
// cipher's (0, 1, 3, 4 within eight). The schedule is the one rijndael_set_encrypt_key builds,
// and every result, refusals and status rule included, is bit for bit that of
// rijndael_encrypt_block. The instructions exist only where rijndael_hardware_usable says so.

// Whether a processor whose feature bits (ProcessorIdentification, platform/platform.h) are
// features has every instruction the hardware path executes. On x86-64: AES-NI, SSSE3 (byte
// shuffle) and SSE4.1 (byte blend), leaf-1 ECX bits 25, 9 and 19. On aarch64: the cryptography
// extension (AESE, AESMC) and Advanced SIMD (TBL), AT_HWCAP's HWCAP_AES and HWCAP_ASIMD, bits 3
// and 1.
bool rijndael_hardware_usable(std::uint32_t features);

// rijndael_encrypt_block on the AES instructions.
int rijndael_encrypt_block_hardware(const std::uint8_t* input, std::uint8_t* output,
                                    const RijndaelSchedule* schedule);
