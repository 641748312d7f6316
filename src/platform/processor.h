#pragma once
// What the processor says about itself, asked once per process. The answers describe the
// processor package and stay the same for the life of the process, while in a virtual machine
// every execution of an identification instruction is a trip to the hypervisor; so the platform
// is asked on the first call and the record is kept. The identity sources' processor entry and
// the cipher's choice of path both read it.
//
// Common code over the seam's platform_processor: the same on every operating system.

#include <cstdint>

#include "platform/platform.h"

// Fills *answer on the first call that succeeds; every later call gives the kept record. Returns
// 0, or the system's error number when the processor could not be identified: *answer is then
// all zero and nothing is kept, so the next call asks again. Safe to call from several threads:
// a call made while another one is still asking asks for itself.
std::uint32_t processor_identification(ProcessorIdentification* answer);

// Drops the kept record, so that the next call asks the processor again. For tests, whose fake
// processor changes from one test to the next; a run of the program never needs it.
void forget_processor_identification();

// The processor identification instruction: registers receives EAX, EBX, ECX, EDX of leaf (the
// sub-leaf is 0).
using CpuidInstruction = void (*)(std::uint32_t leaf, std::uint32_t registers[4]);

// The x86-64 identification, from whichever instruction is given (the real one in the x86-64
// layers, a scripted one in the tests): the value is leaf 1's EAX, XOR the twelve words of the
// brand string (leaves 0x80000002 to 0x80000004, EAX EBX ECX EDX each) when leaf 0x80000000
// names 0x80000004 or above; the features are leaf 1's ECX. Each leaf is executed once.
ProcessorIdentification processor_from_cpuid(CpuidInstruction instruction);

// The maker's name that leaf 0 gives (EBX, EDX, ECX: "GenuineIntel") into vendor (16 bytes).
void processor_vendor_from_cpuid(CpuidInstruction instruction, char* vendor);
