#include "scramble/cfb8.h"

#include <atomic>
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
};

// The kept scrambler is written by the one call that moves the state from EMPTY to BUILDING and
// read only once the state is KEPT. A call that finds another one building sets up its own in
// its frame rather than wait, so calls from several threads need no lock.
constexpr int EMPTY = 0;
constexpr int BUILDING = 1;
constexpr int KEPT = 2;

KeptScrambler kept;
std::atomic<int> kept_state{EMPTY};

void build_scrambler(KeptScrambler* scrambler)
{
    char work[WORK_BUFFER_SIZE];
    std::uint8_t key_text[TEXT_BUFFER_SIZE];
    std::uint8_t register_text[TEXT_BUFFER_SIZE];
    const std::size_t key_length = take_literal(SCRAMBLER_KEY_TEXT, work, key_text);
    take_literal(SCRAMBLER_IV_TEXT, work, register_text);

    // The key text is 32 characters long, so the set-up never refuses it.
    rijndael_set_encrypt_key(key_text, static_cast<std::uint32_t>(key_length), &scrambler->schedule);
    std::memcpy(scrambler->initial_register, register_text, BLOCK_BYTES);
    // A processor that could not be identified gets the table path, which runs everywhere.
    ProcessorIdentification processor;
    scrambler->hardware = processor_identification(&processor) == 0 && rijndael_hardware_usable(processor.features);
}

// Builds the kept scrambler unless it is built already. Returns false while another call is
// still building it: the caller then sets up its own.
bool keep_scrambler()
{
    if (kept_state.load(std::memory_order_acquire) == KEPT) {
        return true;
    }
    int expected = EMPTY;
    if (!kept_state.compare_exchange_strong(expected, BUILDING, std::memory_order_acq_rel)) {
        return false;
    }
    build_scrambler(&kept);
    kept_state.store(KEPT, std::memory_order_release);
    return true;
}

void scramble_with(const KeptScrambler& scrambler, std::uint8_t* buffer, std::int32_t count)
{
    if (scrambler.hardware) {
        cfb8_encrypt_hardware(&scrambler.schedule, scrambler.initial_register, buffer, count);
    } else {
        cfb8_encrypt(&scrambler.schedule, scrambler.initial_register, buffer, count);
    }
}

}  // namespace

int cfb8_scramble(std::uint8_t* buffer, std::int32_t count)
{
    if (keep_scrambler()) {
        scramble_with(kept, buffer, count);
    } else {
        KeptScrambler own;
        build_scrambler(&own);
        scramble_with(own, buffer, count);
    }
    return 0;
}

bool scrambler_uses_hardware()
{
    if (keep_scrambler()) {
        return kept.hardware;
    }
    KeptScrambler own;
    build_scrambler(&own);
    return own.hardware;
}

void forget_scrambler()
{
    kept_state.store(EMPTY, std::memory_order_release);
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
