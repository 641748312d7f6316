#include "host_processor.h"

// The aarch64 build runs the table path alone.
bool build_has_hardware_cipher()
{
    return false;
}

bool host_runs_hardware_cipher()
{
    return false;
}

const char* const NO_HARDWARE_CIPHER = "the aarch64 build has no hardware path: the table path is the only one";
