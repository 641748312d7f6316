// The fake machine's library lock: a real one, so that the thread tests exercise the locking
// that the shipped layers do, and that a call from the sink is refused as they refuse it.
#include <atomic>
#include <mutex>
#include <thread>

#include "platform/platform.h"

namespace {

std::mutex library_mutex;
// The holder's id; a default id, which no thread has, when none holds it.
std::atomic<std::thread::id> holder{};

}  // namespace

bool platform_lock_library()
{
    if (holder.load() == std::this_thread::get_id()) {
        return false;
    }
    library_mutex.lock();
    holder.store(std::this_thread::get_id());
    return true;
}

void platform_unlock_library()
{
    holder.store(std::thread::id());
    library_mutex.unlock();
}
