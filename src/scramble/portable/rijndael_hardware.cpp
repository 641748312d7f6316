// The builds for architectures without a hardware path of their own (aarch64 among them): the
// table path is the only one, and the choice never falls on these, which keep the contract by
// running it.

#include "scramble/cfb8.h"
#include "scramble/rijndael.h"

bool rijndael_hardware_usable(std::uint32_t /*features*/)
{
    return false;
}

int rijndael_encrypt_block_hardware(const std::uint8_t* input, std::uint8_t* output, const RijndaelSchedule* schedule)
{
    return rijndael_encrypt_block(input, output, schedule);
}

void cfb8_encrypt_hardware(const RijndaelSchedule* schedule, const std::uint8_t* initial_register,
                           std::uint8_t* buffer, std::int32_t count)
{
    cfb8_encrypt(schedule, initial_register, buffer, count);
}
