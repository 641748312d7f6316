// The fake machine's library lock: a real one, so that the thread tests exercise the locking
// that the shipped layers do.
#include <mutex>

#include "platform/platform.h"

namespace {

std::mutex library_mutex;

}  // namespace

void platform_lock_library()
{
    library_mutex.lock();
}

void platform_unlock_library()
{
    library_mutex.unlock();
}
