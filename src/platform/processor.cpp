#include "platform/processor.h"

#include "platform/platform.h"

namespace {

constexpr std::uint32_t LEAF_SIGNATURE_AND_FEATURES = 1;
constexpr std::uint32_t LEAF_HIGHEST_EXTENDED = 0x80000000U;
constexpr std::uint32_t LEAF_BRAND_FIRST = 0x80000002U;
constexpr std::uint32_t LEAF_BRAND_LAST = 0x80000004U;

ProcessorIdentification kept;
bool kept_known = false;

}  // namespace

const ProcessorIdentification& processor_identification()
{
    if (kept_known) {
        return kept;
    }
    std::uint32_t registers[4];
    platform_cpuid(LEAF_SIGNATURE_AND_FEATURES, registers);
    kept.value = registers[0];
    kept.features = registers[2];
    platform_cpuid(LEAF_HIGHEST_EXTENDED, registers);
    if (registers[0] >= LEAF_BRAND_LAST) {
        for (std::uint32_t leaf = LEAF_BRAND_FIRST; leaf <= LEAF_BRAND_LAST; ++leaf) {
            platform_cpuid(leaf, registers);
            kept.value ^= registers[0] ^ registers[1] ^ registers[2] ^ registers[3];
        }
    }
    kept_known = true;
    return kept;
}

void forget_processor_identification()
{
    kept_known = false;
}
