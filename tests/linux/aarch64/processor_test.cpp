// The aarch64 layer's processor identification: cpu0's register file where the tree has one,
// the kernel's emulated MRS read where it does not. Under qemu-user on an x86-64 host the real
// /sys has no such file, so the emulated read is what runs there, and qemu answers it with the
// Main ID Register of the core it emulates (QEMU_CPU, or its -cpu option).

#include <gtest/gtest.h>

#include <asm/hwcap.h>
#include <sys/auxv.h>

#include <cstdint>
#include <cstdlib>

#include "linux_processor.h"
#include "platform/platform.h"
#include "../sysfs_fixture.h"

namespace {

class Aarch64Processor : public SysfsTest {};

TEST_F(Aarch64Processor, RegisterFileOfTheTreeGivesTheValue)
{
    use_fixture("raspberry-pi-4");
    ProcessorIdentification answer{};
    ASSERT_EQ(platform_processor(&answer), 0U);
    EXPECT_EQ(answer.value, 0x410FD083U) << std::hex << answer.value;
    EXPECT_EQ(answer.features, static_cast<std::uint32_t>(getauxval(AT_HWCAP)));
}

TEST_F(Aarch64Processor, UnreadableRegisterFileFailsWithItsError)
{
    use_fixture("midr/upper-bits");
    ProcessorIdentification answer{0x12345678U, 0};
    EXPECT_EQ(platform_processor(&answer), static_cast<std::uint32_t>(EINVAL));
    EXPECT_EQ(answer.value, 0x12345678U) << "left alone";
}

// TARNQUIST_EXPECTED_MAIN_ID names the value of the core that the test runs on (the tests
// under qemu set it with the emulated core); without it only the value's form is checked.
TEST_F(Aarch64Processor, EmulatedReadGivesTheRunningCore)
{
    use_fixture("desktop");  // no register file: the emulated read answers
    if ((getauxval(AT_HWCAP) & HWCAP_CPUID) == 0) {
        ProcessorIdentification answer{};
        EXPECT_EQ(platform_processor(&answer), static_cast<std::uint32_t>(ENOTSUP));
        GTEST_SKIP() << "this kernel does not emulate the MRS read (no HWCAP_CPUID): the failure was checked";
    }
    ProcessorIdentification answer{};
    ASSERT_EQ(platform_processor(&answer), 0U);
    // Every ARMv8 core writes 0xF in the architecture field (its features are in the ID
    // registers); the implementer may be 0, as qemu's own "max" core has it.
    EXPECT_EQ((answer.value >> 16) & 0xFU, 0xFU) << std::hex << answer.value;
    if (const char* expected = std::getenv("TARNQUIST_EXPECTED_MAIN_ID")) {
        EXPECT_EQ(answer.value, static_cast<std::uint32_t>(std::strtoul(expected, nullptr, 16)))
            << std::hex << answer.value << " on " << (std::getenv("QEMU_CPU") ? std::getenv("QEMU_CPU") : "?");
    }
}

}  // namespace
