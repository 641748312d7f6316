// The library's lock inside a host process that may cancel its threads and fork at any moment.
#include <pthread.h>

#include <atomic>

#include "platform/platform.h"

namespace {

pthread_mutex_t library_mutex = PTHREAD_MUTEX_INITIALIZER;

// The thread that holds the lock, so that a call on that same thread (from the caller's log
// sink) is told at once instead of waiting for itself. Only the holder writes them; another
// thread reading them never finds its own id there.
std::atomic<bool> held{false};
std::atomic<pthread_t> holder{};

// Guarded by the mutex: the holder's cancellation state before its call, and whether the fork
// handler is in place.
int cancel_state_before = PTHREAD_CANCEL_ENABLE;
bool fork_handler_registered = false;

bool held_by_this_thread()
{
    return held.load() && pthread_equal(holder.load(), pthread_self()) != 0;
}

// In a child of fork() only the forking thread lives on. A computation that another thread was
// running at that moment never ends there, so its lock is made free again; the child's next call
// starts afresh, as every call does. When the forking thread itself holds the lock (a fork from
// inside the caller's log sink), its computation goes on in the child and releases it there.
void release_in_child()
{
    if (!held_by_this_thread()) {
        held.store(false);
        pthread_mutex_init(&library_mutex, nullptr);
    }
}

}  // namespace

bool platform_lock_library()
{
    if (held_by_this_thread()) {
        return false;
    }
    // The library's own reads are cancellation points; a cancellation acted on inside would leave
    // the lock held for good. It is held back until the call has returned, and then acts at the
    // thread's next cancellation point.
    int before = PTHREAD_CANCEL_ENABLE;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &before);
    pthread_mutex_lock(&library_mutex);
    holder.store(pthread_self());
    held.store(true);
    cancel_state_before = before;
    // Registered at the first call rather than at load, so a process that never calls the library
    // carries no handler. The C library drops it again when the library is unloaded: dlclose runs
    // the library's finalisation, which unregisters the handlers of its own module.
    if (!fork_handler_registered) {
        fork_handler_registered = pthread_atfork(nullptr, nullptr, release_in_child) == 0;
    }
    return true;
}

void platform_unlock_library()
{
    const int before = cancel_state_before;
    held.store(false);
    pthread_mutex_unlock(&library_mutex);
    pthread_setcancelstate(before, nullptr);
}
