#include "platform/processor.h"

#include <atomic>

namespace {

constexpr std::uint32_t LEAF_SIGNATURE_AND_FEATURES = 1;
constexpr std::uint32_t LEAF_HIGHEST_EXTENDED = 0x80000000U;
constexpr std::uint32_t LEAF_BRAND_FIRST = 0x80000002U;
constexpr std::uint32_t LEAF_BRAND_LAST = 0x80000004U;

// The kept record is written by the one call that moves the state from EMPTY to FILLING and
// read only once the state is KEPT. A call that finds another one filling asks the processor
// itself rather than wait, so first calls from several threads need no lock.
constexpr int EMPTY = 0;
constexpr int FILLING = 1;
constexpr int KEPT = 2;

ProcessorIdentification kept;
std::atomic<int> kept_state{EMPTY};

std::uint32_t ask_processor(ProcessorIdentification* answer)
{
    ProcessorIdentification asked{};
    const std::uint32_t error = platform_processor(&asked);
    *answer = error == 0 ? asked : ProcessorIdentification{};
    return error;
}

}  // namespace

ProcessorIdentification processor_from_cpuid(CpuidInstruction instruction)
{
    ProcessorIdentification answer{};
    std::uint32_t registers[4];
    instruction(LEAF_SIGNATURE_AND_FEATURES, registers);
    answer.value = registers[0];
    answer.features = registers[2];
    instruction(LEAF_HIGHEST_EXTENDED, registers);
    if (registers[0] >= LEAF_BRAND_LAST) {
        for (std::uint32_t leaf = LEAF_BRAND_FIRST; leaf <= LEAF_BRAND_LAST; ++leaf) {
            instruction(leaf, registers);
            answer.value ^= registers[0] ^ registers[1] ^ registers[2] ^ registers[3];
        }
    }
    return answer;
}

std::uint32_t processor_identification(ProcessorIdentification* answer)
{
    if (kept_state.load(std::memory_order_acquire) == KEPT) {
        *answer = kept;
        return 0;
    }
    int expected = EMPTY;
    if (!kept_state.compare_exchange_strong(expected, FILLING, std::memory_order_acq_rel)) {
        return ask_processor(answer);
    }
    const std::uint32_t error = ask_processor(&kept);
    *answer = kept;
    // A failure is not kept: the processor may answer a later call, and the caller reports it.
    kept_state.store(error == 0 ? KEPT : EMPTY, std::memory_order_release);
    return error;
}

void forget_processor_identification()
{
    kept_state.store(EMPTY, std::memory_order_release);
}

void processor_vendor_from_cpuid(CpuidInstruction instruction, char* vendor)
{
    std::uint32_t registers[4] = {};
    instruction(0, registers);
    for (int i = 0; i < 4; ++i) {
        vendor[i] = static_cast<char>(registers[1] >> (8 * i));
        vendor[4 + i] = static_cast<char>(registers[3] >> (8 * i));
        vendor[8 + i] = static_cast<char>(registers[2] >> (8 * i));
    }
    vendor[12] = '\0';
}
