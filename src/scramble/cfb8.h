#pragma once
// The fixed keyed scrambler of the identity texts: CFB with 8-bit feedback over Rijndael-256.

#include <cstdint>

#include "scramble/rijndael.h"

// Scrambles the first count bytes of buffer in place with the program's fixed key and
// register. Bytes are raw: the output may hold zero bytes. Always returns 0. The first call
// expands the key and chooses the path (the AES instructions where the processor has them,
// platform/processor.h); every later call reuses both.
int cfb8_scramble(std::uint8_t* buffer, std::int32_t count);

// Whether cfb8_scramble runs on the AES instructions; makes the first call's choice if needed.
bool scrambler_uses_hardware();

// Drops the expanded key and the choice of path, so that the next call makes both again. For
// tests, whose fake processor changes; a run of the program never needs it.
void forget_scrambler();

// The same feedback mode over any schedule and initial 32-byte register; output byte p
// depends only on input bytes 0..p.
void cfb8_encrypt(const RijndaelSchedule* schedule, const std::uint8_t* initial_register,
                  std::uint8_t* buffer, std::int32_t count);

// cfb8_encrypt on the AES instructions, with the same results; only where
// rijndael_hardware_usable says the processor has them.
void cfb8_encrypt_hardware(const RijndaelSchedule* schedule, const std::uint8_t* initial_register,
                           std::uint8_t* buffer, std::int32_t count);
