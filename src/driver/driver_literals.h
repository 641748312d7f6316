#pragma once

#include "scramble/literal.h"

// Reported with code 2000; a format without conversions.
inline constexpr auto NETWORK_START_FAILURE_TEXT = make_scrambled_literal("Cannot start the network stack", 0x5E);
static_assert(NETWORK_START_FAILURE_TEXT.length == 30);
