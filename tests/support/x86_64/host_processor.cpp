/*
 * Asks the running processor, through CPUID leaf 1, whether all three hardware-path feature bits
 * are set; a refused leaf counts as no.
 */
#include "host_processor.h"

#include <cpuid.h>

const std::uint32_t HARDWARE_CIPHER_FEATURES = (1U << 25) | (1U << 19) | (1U << 9);

bool host_runs_hardware_cipher()
{
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 &&
           (ecx & HARDWARE_CIPHER_FEATURES) == HARDWARE_CIPHER_FEATURES;
}

const char* const NO_HARDWARE_CIPHER = "this processor lacks AES-NI, SSSE3 or SSE4.1 (CPUID leaf 1 ECX bits 25, 9, 19)";
