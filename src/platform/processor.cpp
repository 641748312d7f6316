#include "platform/processor.h"

#include <atomic>

#include "platform/platform.h"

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

ProcessorIdentification ask_processor()
{
    ProcessorIdentification answer{};
    std::uint32_t registers[4];
    platform_cpuid(LEAF_SIGNATURE_AND_FEATURES, registers);
    answer.value = registers[0];
    answer.features = registers[2];
    platform_cpuid(LEAF_HIGHEST_EXTENDED, registers);
    if (registers[0] >= LEAF_BRAND_LAST) {
        for (std::uint32_t leaf = LEAF_BRAND_FIRST; leaf <= LEAF_BRAND_LAST; ++leaf) {
            platform_cpuid(leaf, registers);
            answer.value ^= registers[0] ^ registers[1] ^ registers[2] ^ registers[3];
        }
    }
    return answer;
}

}  // namespace

ProcessorIdentification processor_identification()
{
    if (kept_state.load(std::memory_order_acquire) == KEPT) {
        return kept;
    }
    int expected = EMPTY;
    if (!kept_state.compare_exchange_strong(expected, FILLING, std::memory_order_acq_rel)) {
        return ask_processor();
    }
    kept = ask_processor();
    kept_state.store(KEPT, std::memory_order_release);
    return kept;
}

void forget_processor_identification()
{
    kept_state.store(EMPTY, std::memory_order_release);
}
