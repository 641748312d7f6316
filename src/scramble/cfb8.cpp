#include "scramble/cfb8.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/processor.h"
#include "scramble/literal.h"
#include "scramble/rijndael.h"
#include "scramble/scrambler_literals.h"

namespace {

constexpr std::size_t BLOCK_BYTES = 32;
constexpr std::size_t WORK_BUFFER_SIZE = 512;
constexpr std::size_t TEXT_BUFFER_SIZE = 256;

// Rebuilds a literal into the cleared work buffer and copies its text, terminator included,
// into a text buffer. Returns the text's length, the number of bytes before the terminator.
template <std::size_t L>
std::size_t take_literal(const ScrambledLiteral<L>& literal, char (&work)[WORK_BUFFER_SIZE],
                         std::uint8_t (&text)[TEXT_BUFFER_SIZE])
{
    static_assert(L < TEXT_BUFFER_SIZE, "the text and its terminator must fit the text buffer");
    std::memset(work, 0, sizeof work);
    unscramble_literal(literal, work);
    const std::size_t length = std::strlen(work);
    std::memcpy(text, work, length + 1);
    return length;
}

// The key and the register never change, so they are rebuilt and the key expanded once per
// process, on the first call, when the processor's features also choose the path.
struct KeptScrambler {
    RijndaelSchedule schedule;
    std::uint8_t initial_register[BLOCK_BYTES];
    bool hardware;
    bool ready;
};

KeptScrambler kept;

const KeptScrambler& kept_scrambler()
{
    if (kept.ready) {
        return kept;
    }
    char work[WORK_BUFFER_SIZE];
    std::uint8_t key_text[TEXT_BUFFER_SIZE];
    std::uint8_t register_text[TEXT_BUFFER_SIZE];
    const std::size_t key_length = take_literal(SCRAMBLER_KEY_TEXT, work, key_text);
    take_literal(SCRAMBLER_IV_TEXT, work, register_text);

    // The key text is 32 characters long, so the set-up never refuses it.
    rijndael_set_encrypt_key(key_text, static_cast<std::uint32_t>(key_length), &kept.schedule);
    std::memcpy(kept.initial_register, register_text, BLOCK_BYTES);
    kept.hardware = rijndael_hardware_usable(processor_identification().features);
    kept.ready = true;
    return kept;
}

}  // namespace

int cfb8_scramble(std::uint8_t* buffer, std::int32_t count)
{
    const KeptScrambler& scrambler = kept_scrambler();
    if (scrambler.hardware) {
        cfb8_encrypt_hardware(&scrambler.schedule, scrambler.initial_register, buffer, count);
    } else {
        cfb8_encrypt(&scrambler.schedule, scrambler.initial_register, buffer, count);
    }
    return 0;
}

bool scrambler_uses_hardware()
{
    return kept_scrambler().hardware;
}

void forget_scrambler()
{
    kept.ready = false;
}

void cfb8_encrypt(const RijndaelSchedule* schedule, const std::uint8_t* initial_register,
                  std::uint8_t* buffer, std::int32_t count)
{
    std::uint8_t shift_register[BLOCK_BYTES];
    std::uint8_t output_block[BLOCK_BYTES] = {};
    std::memcpy(shift_register, initial_register, BLOCK_BYTES);

    for (std::int32_t p = 0; p < count; ++p) {
        rijndael_encrypt_block(shift_register, output_block, schedule);
        buffer[p] = static_cast<std::uint8_t>(buffer[p] ^ output_block[0]);
        std::memmove(shift_register, shift_register + 1, BLOCK_BYTES - 1);
        shift_register[BLOCK_BYTES - 1] = buffer[p];
    }
}
