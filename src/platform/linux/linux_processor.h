#pragma once
// The aarch64 processor's identification as the kernel publishes it in sysfs. Plain text work,
// built on every architecture, so that the fixture trees' files are read by the tests wherever
// they run; only the aarch64 layer (aarch64/) asks it on a real machine.

#include <cstdint>

#include "platform/processor.h"

// Where the kernel publishes the Main ID Register of the first processor, relative to the sysfs
// root. On a machine whose cores differ (big.LITTLE), cpu0 is the one chosen, whichever core
// the program runs on.
constexpr char LINUX_MAIN_ID_PATH[] = "devices/system/cpu/cpu0/regs/identification/midr_el1";

// Reads MIDR_EL1 of cpu0 into *value: the register's 32 bits (its upper 32 are reserved as zero).
// Returns LINUX_READ_DONE; LINUX_READ_ABSENT when the file is missing, or empty, which is how
// the kernel says it has no valid value; LINUX_READ_FAILED when the read fails, or with EINVAL
// when the text is not "0x" and at most 16 hexadecimal digits whose upper 32 bits are zero.
int linux_read_main_id(std::uint32_t* value);

// The processor identification instruction where the architecture has one (x86-64), which the
// environment's rules ask of the hypervisor; null where it has none (aarch64). Each
// architecture's file defines it beside its platform_processor.
CpuidInstruction linux_cpuid_instruction();

// The architecture the program was built for, as the environment's evidence names it:
// "x86-64" or "aarch64".
const char* linux_own_architecture();
