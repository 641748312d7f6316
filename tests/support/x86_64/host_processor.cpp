#include "host_processor.h"

#include <cpuid.h>

bool build_has_hardware_cipher()
{
    return true;
}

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
