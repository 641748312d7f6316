// The x86-64 layer's processor identification on the machine running the tests, against the
// instruction executed here through the compiler's own header.

#include <gtest/gtest.h>

#include <cpuid.h>

#include <cstdint>
#include <cstring>

#include "platform/platform.h"

namespace {

TEST(X86Processor, ValueIsLeafOneFoldedWithTheBrandString)
{
    unsigned registers[4] = {};
    ASSERT_NE(__get_cpuid(1, &registers[0], &registers[1], &registers[2], &registers[3]), 0);
    std::uint32_t expected = registers[0];
    const std::uint32_t features = registers[2];
    // Every x86-64 processor has the extended leaves up to 0x80000001 at least.
    const unsigned highest = __get_cpuid_max(0x80000000U, nullptr);
    ASSERT_GE(highest, 0x80000001U) << std::hex << highest;
    char brand[49] = {};
    if (highest >= 0x80000004U) {
        for (unsigned leaf = 0; leaf < 3; ++leaf) {
            __get_cpuid(0x80000002U + leaf, &registers[0], &registers[1], &registers[2], &registers[3]);
            std::memcpy(brand + 16 * leaf, registers, 16);
            expected ^= registers[0] ^ registers[1] ^ registers[2] ^ registers[3];
        }
        // The brand string: printable up to its terminator.
        for (std::size_t i = 0; i < std::strlen(brand); ++i) {
            EXPECT_TRUE(brand[i] >= 0x20 && brand[i] < 0x7F) << brand;
        }
    }
    ProcessorIdentification answer{};
    ASSERT_EQ(platform_processor(&answer), 0U);
    EXPECT_EQ(answer.value, expected) << std::hex << answer.value << " " << expected << " " << brand;
    EXPECT_EQ(answer.features, features) << std::hex << answer.features;
}

}  // namespace
