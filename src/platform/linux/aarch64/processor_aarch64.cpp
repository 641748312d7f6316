// The aarch64 processor's identification: the Main ID Register, MIDR_EL1, which an EL0 program
// cannot read itself. The kernel publishes cpu0's in sysfs; where that file is missing (a
// container without /sys, an emulator, a kernel without it) the kernel emulates the MRS read
// for user space when it sets HWCAP_CPUID. A system that offers neither gives no value.

#include <asm/hwcap.h>
#include <sys/auxv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "linux_errors.h"
#include "linux_processor.h"
#include "linux_sysfs.h"
#include "platform/platform.h"

namespace {

// How the last identification was read, for the report.
const char* main_id_source = "midr-sysfs";

}  // namespace

std::uint32_t platform_processor(ProcessorIdentification* answer)
{
    const unsigned long capabilities = getauxval(AT_HWCAP);
    std::uint32_t value = 0;
    const int outcome = linux_read_main_id(&value);
    main_id_source = "midr-sysfs";
    if (outcome == LINUX_READ_FAILED) {
        return linux_error_from_errno(linux_read_error());
    }
    if (outcome == LINUX_READ_ABSENT) {
        if ((capabilities & HWCAP_CPUID) == 0) {
            return ENOTSUP;
        }
        // The kernel answers with the register of the core that runs the thread; its upper 32
        // bits are reserved as zero.
        std::uint64_t main_id = 0;
        asm volatile("mrs %0, MIDR_EL1" : "=r"(main_id));
        value = static_cast<std::uint32_t>(main_id);
        main_id_source = "midr-mrs";
    }
    answer->value = value;
    answer->features = static_cast<std::uint32_t>(capabilities);
    return 0;
}

void platform_processor_facts(ProcessorFacts* facts)
{
    *facts = ProcessorFacts{"aarch64", "", ""};
    ProcessorIdentification identification{};
    if (platform_processor(&identification) != 0) {
        return;
    }
    std::snprintf(facts->source, sizeof facts->source, "%s", main_id_source);
    // MIDR_EL1's implementer code, bits 31 to 24, as Arm assigns them.
    struct Implementer {
        unsigned code;
        const char* name;
    };
    constexpr Implementer IMPLEMENTERS[] = {
        {0x41, "arm"},      {0x42, "broadcom"}, {0x43, "cavium"}, {0x46, "fujitsu"}, {0x48, "hisilicon"},
        {0x4e, "nvidia"},   {0x50, "apm"},      {0x51, "qualcomm"}, {0x61, "apple"}, {0x6d, "microsoft"},
        {0xc0, "ampere"},
    };
    const unsigned code = identification.value >> 24;
    std::snprintf(facts->vendor, sizeof facts->vendor, "0x%02x", code);
    for (const Implementer& implementer : IMPLEMENTERS) {
        if (implementer.code == code) {
            std::snprintf(facts->vendor, sizeof facts->vendor, "%s", implementer.name);
        }
    }
}

// An aarch64 program has no identification instruction to ask; the hypervisor shows itself in
// the firmware's tables and the device tree instead.
CpuidInstruction linux_cpuid_instruction() { return nullptr; }

const char* linux_own_architecture() { return "aarch64"; }
