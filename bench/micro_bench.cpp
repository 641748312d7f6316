// What one identity digest costs in the scrambling core: the scrambler over a source text of
// 12 bytes (12 block encryptions; the key is expanded once per process), the mode on each of the
// cipher's two paths, and the cipher steps on their own.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "platform/processor.h"

#include "scramble/base64.h"
#include "scramble/cfb8.h"
#include "scramble/rijndael.h"

namespace {

// Message shown when a hardware-path benchmark skips itself; both hardware captures below share
// it.
constexpr char NO_HARDWARE_PATH[] = "this processor lacks the instructions of the cipher's hardware path, or this build has none";

// True only when processor identification returns 0 and rijndael_hardware_usable accepts the
// reported feature bits; if identification fails, the feature bits are never consulted.
bool hardware_path_runs()
{
    ProcessorIdentification processor;
    return processor_identification(&processor) == 0 && rijndael_hardware_usable(processor.features);
}

// Bytes rise by 29 per position and wrap modulo 256, e.g. start 0x30 gives 0x30, 0x4D, 0x6A, so
// the inputs are neither zero nor constant.
void fill(std::uint8_t* bytes, std::size_t count, std::uint8_t start)
{
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<std::uint8_t>(start + 29 * i);
    }
}

// The same text buffer is passed on every iteration without being refilled.
void BM_cfb8_scramble_12_bytes(benchmark::State& state)
{
    std::uint8_t text[12];
    fill(text, sizeof text, 0x30);
    for (auto _ : state) {
        cfb8_scramble(text, static_cast<std::int32_t>(sizeof text));
        benchmark::DoNotOptimize(text);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 12);
}
BENCHMARK(BM_cfb8_scramble_12_bytes);

// The mode on each path over the same 12 bytes, with a schedule set up beforehand.
void cfb8_path_12_bytes(benchmark::State& state, bool hardware)
{
    // The skip comes before any setup and returns at once, because the timing loop must not run
    // after SkipWithError.
    if (hardware && !hardware_path_runs()) {
        state.SkipWithError(NO_HARDWARE_PATH);
        return;
    }
    std::uint8_t key[32];
    std::uint8_t initial_register[32];
    std::uint8_t text[12];
    fill(key, sizeof key, 0x11);
    fill(initial_register, sizeof initial_register, 0x80);
    fill(text, sizeof text, 0x30);
    // The key is expanded once, outside the loop, so only the mode itself is timed.
    RijndaelSchedule schedule;
    rijndael_set_encrypt_key(key, sizeof key, &schedule);
    for (auto _ : state) {
        if (hardware) {
            cfb8_encrypt_hardware(&schedule, initial_register, text, static_cast<std::int32_t>(sizeof text));
        } else {
            cfb8_encrypt(&schedule, initial_register, text, static_cast<std::int32_t>(sizeof text));
        }
        benchmark::DoNotOptimize(text);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 12);
}
BENCHMARK_CAPTURE(cfb8_path_12_bytes, tables, false);
BENCHMARK_CAPTURE(cfb8_path_12_bytes, aes_instructions, true);

// Times key expansion alone; DoNotOptimize on the key each round keeps the compiler from treating
// it as constant and hoisting the call out of the loop.
void BM_rijndael_set_encrypt_key_32(benchmark::State& state)
{
    std::uint8_t key[32];
    fill(key, sizeof key, 0x11);
    RijndaelSchedule schedule;
    for (auto _ : state) {
        benchmark::DoNotOptimize(key);
        benchmark::DoNotOptimize(rijndael_set_encrypt_key(key, sizeof key, &schedule));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_rijndael_set_encrypt_key_32);

void rijndael_block(benchmark::State& state, bool hardware)
{
    if (hardware && !hardware_path_runs()) {
        state.SkipWithError(NO_HARDWARE_PATH);
        return;
    }
    std::uint8_t key[32];
    // The block buffer is 32 bytes, and throughput below counts all 32 per iteration.
    std::uint8_t block[32];
    fill(key, sizeof key, 0x11);
    fill(block, sizeof block, 0x80);
    RijndaelSchedule schedule;
    rijndael_set_encrypt_key(key, sizeof key, &schedule);
    for (auto _ : state) {
        // Chained in place, as the scrambler's register feeds the next encryption.
        benchmark::DoNotOptimize(hardware ? rijndael_encrypt_block_hardware(block, block, &schedule)
                                          : rijndael_encrypt_block(block, block, &schedule));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 32);
}
BENCHMARK_CAPTURE(rijndael_block, tables, false);
BENCHMARK_CAPTURE(rijndael_block, aes_instructions, true);

void BM_base64_encode_12_bytes(benchmark::State& state)
{
    std::uint8_t input[12];
    char output[32];
    fill(input, sizeof input, 0x42);
    // Going by the capacity rule in fuzz_base64.cpp, 12 bytes make 4 groups, so 16 characters, 1
    // line end and 1 terminator: 18 bytes, well inside the 32-byte output buffer.
    std::uint64_t length = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(input);
        benchmark::DoNotOptimize(base64_encode(output, input, &length, sizeof input));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_base64_encode_12_bytes);

}  // namespace
