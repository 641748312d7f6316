#pragma once
// The fixed keyed scrambler of the identity texts: CFB with 8-bit feedback over Rijndael-256.

#include <cstdint>

#include "scramble/rijndael.h"

// Scrambles the first count bytes of buffer in place with the program's fixed key and
// register. Bytes are raw: the output may hold zero bytes. Always returns 0.
int cfb8_scramble(std::uint8_t* buffer, std::int32_t count);

// The same feedback mode over any schedule and initial 32-byte register; output byte p
// depends only on input bytes 0..p.
void cfb8_encrypt(const RijndaelSchedule* schedule, const std::uint8_t* initial_register,
                  std::uint8_t* buffer, std::int32_t count);
