#include <windows.h>

#include "platform/platform.h"

namespace {

// Statically initialised, so no set-up call is needed and no DllMain ordering matters.
SRWLOCK library_lock = SRWLOCK_INIT;

}  // namespace

void platform_lock_library()
{
    AcquireSRWLockExclusive(&library_lock);
}

void platform_unlock_library()
{
    ReleaseSRWLockExclusive(&library_lock);
}
