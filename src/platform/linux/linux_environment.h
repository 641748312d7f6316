#pragma once
// Where the program runs, as Linux shows it to an unprivileged process: the processor's word,
// the firmware's tables (/sys/class/dmi/id), the device tree, the files that container engines
// leave behind, pid 1's view of things, the kernel's release, /proc/cpuinfo. Every file is read
// below a root, "" for the system itself, so that the tests drive the whole layer from small
// fixture trees; what comes from no file comes in EnvironmentHints.

#include "platform/environment.h"
#include "platform/processor.h"

struct EnvironmentHints {
    // The processor identification instruction (x86-64); null where there is none.
    CpuidInstruction cpuid;
    // The architecture the program was built for ("x86-64", "aarch64"): a /proc/cpuinfo of
    // another one is an emulator's.
    const char* architecture;
};

// Fills *facts from the files below root (every path is root + "/proc/...", root + "/sys/...")
// and the hints. platform_environment is this with root "" and the machine's own hints.
void linux_environment_at(const char* root, const EnvironmentHints& hints, EnvironmentFacts* facts);
