// The cipher's two paths, the tables and the AES instructions, fed the same random key, register
// and text: one block, the same block in place, and the CFB-8 mode over the text must agree byte
// for byte, results included. The schedule's round count and status word are varied too, since
// both paths read them. Where the processor lacks the instructions there is nothing to compare.
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "host_processor.h"
#include "scramble/cfb8.h"
#include "scramble/rijndael.h"

namespace {

constexpr std::size_t BLOCK_BYTES = 32;
constexpr std::size_t LONGEST_KEY = 40;   // past 32, so that refused lengths are tried as well
constexpr std::size_t LONGEST_TEXT = 600;  // longer than any text the program scrambles

bool hardware = false;

// Input bytes, the rest filled with a fixed pattern so that a short input still gives a full value.
std::string padded(FuzzInput& input, std::size_t count)
{
    std::string bytes = input.bytes(count);
    while (bytes.size() < count) {
        bytes += static_cast<char>(0xA5 ^ bytes.size());
    }
    return bytes;
}

const std::uint8_t* raw(const std::string& bytes)
{
    return reinterpret_cast<const std::uint8_t*>(bytes.data());
}

std::string text_of(const std::uint8_t* bytes, std::size_t count)
{
    return std::string(reinterpret_cast<const char*>(bytes), count);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    hardware = host_runs_hardware_cipher();
    if (!hardware) {
        std::printf("fuzz_cipher_paths: nothing compared, %s\n", NO_HARDWARE_CIPHER);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!hardware) {
        return 0;
    }
    FuzzInput input(data, size);
    const std::uint8_t flags = input.byte();
    static const std::uint32_t KEY_LENGTHS[] = {16, 24, 32};
    const std::uint32_t key_length =
        (flags & 3U) < 3 ? KEY_LENGTHS[flags & 3U] : static_cast<std::uint32_t>(input.byte() % (LONGEST_KEY + 1));
    const std::string key = padded(input, LONGEST_KEY);

    // Words that a refused set-up leaves alone are the same for both paths.
    RijndaelSchedule schedule;
    std::memset(&schedule, 0x5C, sizeof schedule);
    rijndael_set_encrypt_key(raw(key), key_length, &schedule);
    if ((flags & 4U) != 0) {
        schedule.rounds = static_cast<std::int8_t>(input.byte());
    }
    if ((flags & 8U) != 0) {
        schedule.status = input.word();
    }

    const std::string block = padded(input, BLOCK_BYTES);
    std::uint8_t table_out[BLOCK_BYTES];
    std::uint8_t hardware_out[BLOCK_BYTES];
    std::memset(table_out, 0xEE, sizeof table_out);
    std::memset(hardware_out, 0xEE, sizeof hardware_out);
    const int table_result = rijndael_encrypt_block(raw(block), table_out, &schedule);
    const int hardware_result = rijndael_encrypt_block_hardware(raw(block), hardware_out, &schedule);
    if (table_result != hardware_result) {
        fuzz_failure("block result", std::to_string(hardware_result), std::to_string(table_result));
    }
    fuzz_expect_equal("block", text_of(hardware_out, BLOCK_BYTES), text_of(table_out, BLOCK_BYTES));

    std::string in_place = block;
    rijndael_encrypt_block_hardware(reinterpret_cast<const std::uint8_t*>(in_place.data()),
                                    reinterpret_cast<std::uint8_t*>(in_place.data()), &schedule);
    fuzz_expect_equal("block in place", in_place, table_result == 1 ? text_of(table_out, BLOCK_BYTES) : block);

    // The register is the block; the text is the rest of the input.
    std::string text = input.rest();
    if (text.size() > LONGEST_TEXT) {
        text.resize(LONGEST_TEXT);
    }
    std::string table_text = text + '\x7E';
    std::string hardware_text = text + '\x7E';
    const auto count = static_cast<std::int32_t>(text.size());
    cfb8_encrypt(&schedule, raw(block), reinterpret_cast<std::uint8_t*>(table_text.data()), count);
    cfb8_encrypt_hardware(&schedule, raw(block), reinterpret_cast<std::uint8_t*>(hardware_text.data()), count);
    fuzz_expect_equal("CFB-8 text and the byte after it", hardware_text, table_text);
    return 0;
}
