#pragma once
// What the processor running the tests can execute, asked with the real instruction: the fake
// platform's processor decides only which path the program chooses, never which one can run.

#include <cpuid.h>

#include <cstdint>

// CPUID leaf 1 ECX: AES-NI is bit 25, SSE4.1 bit 19, SSSE3 bit 9 (the processor manuals' numbers).
constexpr std::uint32_t HARDWARE_CIPHER_FEATURES = (1U << 25) | (1U << 19) | (1U << 9);

inline bool host_runs_hardware_cipher()
{
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 &&
           (ecx & HARDWARE_CIPHER_FEATURES) == HARDWARE_CIPHER_FEATURES;
}

// The reason given where a test of the hardware path cannot run.
constexpr char NO_HARDWARE_CIPHER[] = "this processor lacks AES-NI, SSSE3 or SSE4.1 (CPUID leaf 1 ECX bits 25, 9, 19)";
