#pragma once
// What the processor running the tests can execute, asked with the real instruction: the fake
// platform's processor decides only which path the program chooses, never which one can run.
// One file per architecture (support/<architecture>/host_processor.cpp), chosen by CMake.

#include <cstdint>

// The feature bits that choose this build's hardware path, which the fake processor reports as
// its features (leaf 1 ECX): on x86-64 AES-NI, SSE4.1 and SSSE3 (bits 25, 19, 9, the processor
// manuals' numbers), on aarch64 HWCAP_AES and HWCAP_ASIMD (bits 3 and 1, the kernel's).
extern const std::uint32_t HARDWARE_CIPHER_FEATURES;

// Whether the processor running the tests executes the hardware path of this build.
bool host_runs_hardware_cipher();

// The reason given where a test of the hardware path cannot run.
extern const char* const NO_HARDWARE_CIPHER;
