#pragma once
// Text constants that must never lie in the program's static data in plain form.
//
// A ScrambledLiteral holds its text as byte pairs folded with a running 8-bit state that is fed
// by the plain characters, plus a tail constant for odd lengths. Use sites declare their
// literal as a constexpr object built from the plain text, so the compiler evaluates the
// builder and only the scrambled bytes reach the binary; the running program only unscrambles,
// into an automatic buffer of the caller, anew at every use.

#include <array>
#include <cstddef>
#include <cstdint>

template <std::size_t L>
struct ScrambledLiteral {
    static_assert(L >= 2, "a literal holds at least one pair");
    static constexpr std::size_t length = L;
    static constexpr std::size_t pair_count = L / 2;

    std::uint8_t seed;
    std::array<std::uint8_t, 2 * (L / 2)> pair_table;
    std::uint8_t tail_mask;  // only meaningful when L is odd
};

// Builds the literal of the first L characters of text (zero bytes included). Usable at run
// time too, which the tests need for their sweeps over seeds; use sites go through
// make_scrambled_literal so that the build can only ever happen in the compiler.
template <std::size_t L>
constexpr ScrambledLiteral<L> scramble_text(const char* text, std::uint8_t seed)
{
    ScrambledLiteral<L> literal{seed, {}, 0};
    std::uint8_t state = seed;
    for (std::size_t i = 0; i < L / 2; ++i) {
        const auto first = static_cast<std::uint8_t>(text[2 * i]);
        const auto second = static_cast<std::uint8_t>(text[2 * i + 1]);
        literal.pair_table[2 * i] = static_cast<std::uint8_t>(first ^ state);
        const auto mixed = static_cast<std::uint8_t>(state + first);
        literal.pair_table[2 * i + 1] = static_cast<std::uint8_t>(second ^ mixed);
        state = static_cast<std::uint8_t>(mixed + second);
    }
    if (L % 2 != 0) {
        literal.tail_mask = static_cast<std::uint8_t>(static_cast<std::uint8_t>(text[L - 1]) ^ state);
    }
    return literal;
}

// The literal of a string literal's text, without its terminator.
template <std::size_t N>
consteval ScrambledLiteral<N - 1> make_scrambled_literal(const char (&text)[N], std::uint8_t seed)
{
    return scramble_text<N - 1>(text, seed);
}

// Writes the L characters of the literal's text and a zero byte into destination[0..L];
// nothing beyond is touched. The destination must hold at least L + 1 bytes.
template <std::size_t L>
void unscramble_literal(const ScrambledLiteral<L>& literal, char* destination)
{
    // The optimiser could otherwise run this walk over a constant literal itself and store the
    // plain text in the binary; the empty asm hides the table's contents from it.
    const ScrambledLiteral<L>* source = &literal;
    __asm__("" : "+r"(source));
    std::uint8_t state = source->seed;
    for (std::size_t i = 0; i < L / 2; ++i) {
        const auto first = static_cast<std::uint8_t>(source->pair_table[2 * i] ^ state);
        const auto mixed = static_cast<std::uint8_t>(state + first);
        const auto second = static_cast<std::uint8_t>(source->pair_table[2 * i + 1] ^ mixed);
        state = static_cast<std::uint8_t>(mixed + second);
        destination[2 * i] = static_cast<char>(first);
        destination[2 * i + 1] = static_cast<char>(second);
    }
    if (L % 2 != 0) {
        destination[L - 1] = static_cast<char>(state ^ source->tail_mask);
    }
    destination[L] = '\0';
}
