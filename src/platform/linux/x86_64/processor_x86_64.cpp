// The processor identification instruction of x86-64, composed by the common code.

#include <cpuid.h>

#include "linux_processor.h"
#include "platform/platform.h"
#include "platform/processor.h"

namespace {

// The sub-leaf (ECX) is 0, as the system's intrinsic sets it.
void execute_cpuid(std::uint32_t leaf, std::uint32_t registers[4])
{
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    __cpuid_count(leaf, 0, eax, ebx, ecx, edx);
    registers[0] = eax;
    registers[1] = ebx;
    registers[2] = ecx;
    registers[3] = edx;
}

}  // namespace

// Every x86-64 processor answers the instruction, so this never fails.
std::uint32_t platform_processor(ProcessorIdentification* answer)
{
    *answer = processor_from_cpuid(execute_cpuid);
    return 0;
}

void platform_processor_facts(ProcessorFacts* facts)
{
    *facts = ProcessorFacts{"x86-64", "", "cpuid"};
    processor_vendor_from_cpuid(execute_cpuid, facts->vendor);
}

CpuidInstruction linux_cpuid_instruction() { return execute_cpuid; }

const char* linux_own_architecture() { return "x86-64"; }
