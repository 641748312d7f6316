#pragma once
// The aarch64 processor's identification as the kernel publishes it in sysfs. Plain text work,
// built on every architecture, so that the fixture trees' files are read by the tests wherever
// they run; only the aarch64 layer (aarch64/) asks it on a real machine.

#include <cstdint>

// Where the kernel publishes the Main ID Register of the first processor, relative to the sysfs
// root. On a machine whose cores differ (big.LITTLE), cpu0 is the one chosen, whichever core
// the program runs on.
constexpr char LINUX_MAIN_ID_PATH[] = "devices/system/cpu/cpu0/regs/identification/midr_el1";

// Reads MIDR_EL1 of cpu0 into *value: the register's 32 bits (its upper 32 are reserved as zero).
// Returns LINUX_READ_DONE; LINUX_READ_ABSENT when the file is missing, or empty, which is how
// the kernel says it has no valid value; LINUX_READ_FAILED when the read fails, or with EINVAL
// when the text is not "0x" and at most 16 hexadecimal digits whose upper 32 bits are zero.
int linux_read_main_id(std::uint32_t* value);
