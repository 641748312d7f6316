#pragma once
// The processor identification instruction on Windows, which the processor's identification
// and the environment's hypervisor check both execute.

#include <cstdint>

// EAX, EBX, ECX, EDX of leaf, sub-leaf 0, into registers.
void windows_cpuid(std::uint32_t leaf, std::uint32_t registers[4]);
