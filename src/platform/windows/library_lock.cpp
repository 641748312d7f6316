#include <windows.h>

#include <atomic>

#include "platform/platform.h"

namespace {

// Statically initialised, so no set-up call is needed and no DllMain ordering matters.
SRWLOCK library_lock = SRWLOCK_INIT;

// The id of the thread that holds the lock, 0 when none does (no thread has id 0). Only the
// holder writes it, so a thread never finds its own id there unless it holds the lock: a call
// from the caller's log sink is told at once instead of waiting for itself.
std::atomic<DWORD> holder{0};

}  // namespace

bool platform_lock_library()
{
    const DWORD self = GetCurrentThreadId();
    if (holder.load() == self) {
        return false;
    }
    AcquireSRWLockExclusive(&library_lock);
    holder.store(self);
    return true;
}

void platform_unlock_library()
{
    holder.store(0);
    ReleaseSRWLockExclusive(&library_lock);
}
