#pragma once
// What the processor identification instruction says about this processor, asked once per
// process. The answers describe the processor package and stay the same for the life of the
// process, while in a virtual machine every execution of the instruction is a trip to the
// hypervisor; so the leaves are asked on the first call and the record is kept. The identity
// sources' processor entry and the cipher's choice of path both read it.
//
// Common code over the seam's platform_cpuid: the same on every operating system.

#include <cstdint>

// Leaf 1's EBX names the core that answers and is not kept; EAX and ECX are the same on every core.
struct ProcessorIdentification {
    std::uint32_t value;     // leaf 1 EAX, XOR the twelve words of the brand string when there is one
    std::uint32_t features;  // leaf 1 ECX: the feature bits
};

// Leaf 1 ECX bits that the cipher's hardware path needs.
constexpr std::uint32_t FEATURE_SSSE3 = 1U << 9;
constexpr std::uint32_t FEATURE_SSE41 = 1U << 19;
constexpr std::uint32_t FEATURE_AES = 1U << 25;

// Asks leaf 1, leaf 0x80000000 and, when that names 0x80000004 or above, the three brand
// string leaves, on the first call; every later call returns the kept record. Safe to call from
// several threads: a call made while another one is still asking asks for itself.
ProcessorIdentification processor_identification();

// Drops the kept record, so that the next call asks the processor again. For tests, whose fake
// processor changes from one test to the next; a run of the program never needs it.
void forget_processor_identification();
