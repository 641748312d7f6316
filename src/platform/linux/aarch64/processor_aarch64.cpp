// The aarch64 processor's identification: the Main ID Register, MIDR_EL1, which an EL0 program
// cannot read itself. The kernel publishes cpu0's in sysfs; where that file is missing (a
// container without /sys, an emulator, a kernel without it) the kernel emulates the MRS read
// for user space when it sets HWCAP_CPUID. A system that offers neither gives no value.

#include <asm/hwcap.h>
#include <sys/auxv.h>

#include <cerrno>
#include <cstdint>

#include "linux_errors.h"
#include "linux_processor.h"
#include "linux_sysfs.h"
#include "platform/platform.h"

std::uint32_t platform_processor(ProcessorIdentification* answer)
{
    const unsigned long capabilities = getauxval(AT_HWCAP);
    std::uint32_t value = 0;
    const int outcome = linux_read_main_id(&value);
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
    }
    answer->value = value;
    answer->features = static_cast<std::uint32_t>(capabilities);
    return 0;
}

// An aarch64 program has no identification instruction to ask; the hypervisor shows itself in
// the firmware's tables and the device tree instead.
CpuidInstruction linux_cpuid_instruction() { return nullptr; }

const char* linux_own_architecture() { return "aarch64"; }
