/*
 * Tells the tests whether the host's hardware capability word has both feature bits set, and gives
 * a message for skipping when it does not.
 */
#include "host_processor.h"

#include <sys/auxv.h>

const std::uint32_t HARDWARE_CIPHER_FEATURES = (1U << 3) | (1U << 1);

bool host_runs_hardware_cipher()
{
    return (getauxval(AT_HWCAP) & HARDWARE_CIPHER_FEATURES) == HARDWARE_CIPHER_FEATURES;
}

const char* const NO_HARDWARE_CIPHER =
    "this processor lacks the cryptography extension or Advanced SIMD (AT_HWCAP's HWCAP_AES, HWCAP_ASIMD)";
