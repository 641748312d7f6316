#pragma once
// The scrambler's key and initial register. They are fixed constants of the identifier's
// format, not secrets: every identifier ever handed out depends on them, so they never change.

#include "scramble/literal.h"

inline constexpr auto SCRAMBLER_KEY_TEXT = make_scrambled_literal("k7Qm#2vX!pR9$wLz4@Nc8&Hf1*Td6^Bs", 0xA7);
inline constexpr auto SCRAMBLER_IV_TEXT = make_scrambled_literal("Gy3(Ue5)Ja0[Ok7]Wi2{Ln9}Rb4<Vh8>", 0x3C);

static_assert(SCRAMBLER_KEY_TEXT.length == 32 && SCRAMBLER_IV_TEXT.length == 32);
