#pragma once
// What the processor running the tests can execute, asked with the real instruction: the fake
// platform's processor decides only which path the program chooses, never which one can run.
// One file per architecture (support/<architecture>/host_processor.cpp), chosen by CMake.

#include <cstdint>

// The fake processor is an x86-64 one: CPUID leaf 1 ECX, AES-NI is bit 25, SSE4.1 bit 19, SSSE3
// bit 9 (the processor manuals' numbers).
constexpr std::uint32_t HARDWARE_CIPHER_FEATURES = (1U << 25) | (1U << 19) | (1U << 9);

// Whether this build has a hardware path that the fake processor's feature bits choose (the
// x86-64 one); elsewhere the table path is the only one, whatever the bits say.
bool build_has_hardware_cipher();

// Whether the processor running the tests executes the hardware path of this build.
bool host_runs_hardware_cipher();

// The reason given where a test of the hardware path cannot run.
extern const char* const NO_HARDWARE_CIPHER;
