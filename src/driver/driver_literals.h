#pragma once

#include "scramble/literal.h"

// Reported with code 2000; a format without conversions.
inline constexpr auto NETWORK_START_FAILURE_TEXT = make_scrambled_literal("Cannot start the network stack", 0x5E);
static_assert(NETWORK_START_FAILURE_TEXT.length == 30);

// Reported with code 2002, with the system's error number, when a random group is needed and
// the generator gives no value.
inline constexpr auto RANDOM_FAILURE_FORMAT = make_scrambled_literal("The system's random generator failed with error %u", 0xA7);
static_assert(RANDOM_FAILURE_FORMAT.length == 50);
