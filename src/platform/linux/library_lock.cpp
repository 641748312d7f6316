// The library's lock inside a host process that may cancel its threads and fork at any moment.
#include <pthread.h>

#include "platform/platform.h"

namespace {

pthread_mutex_t library_mutex = PTHREAD_MUTEX_INITIALIZER;
// Guarded by the mutex.
bool fork_handler_registered = false;

// Per thread: whether this thread holds the lock, and the cancellation state it had before.
thread_local bool holding = false;
thread_local int cancel_state_before = PTHREAD_CANCEL_ENABLE;

// In a child of fork() only the forking thread lives on. A computation that another thread was
// running at that moment never ends there, so its lock is made free again; the child's next call
// starts afresh, as every call does. When the forking thread itself holds the lock (a fork from
// inside the caller's log sink), its computation goes on in the child and releases it there.
void release_in_child()
{
    if (!holding) {
        pthread_mutex_init(&library_mutex, nullptr);
    }
}

}  // namespace

void platform_lock_library()
{
    // The library's own reads are cancellation points; a cancellation acted on inside would leave
    // the lock held for good. It is held back until the call has returned, and then acts at the
    // thread's next cancellation point.
    int before = PTHREAD_CANCEL_ENABLE;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &before);
    pthread_mutex_lock(&library_mutex);
    holding = true;
    cancel_state_before = before;
    // Registered at the first call rather than at load, so a process that never calls the library
    // carries no handler. The C library drops it again when the library is unloaded (dlclose
    // runs the library's finalisation, which unregisters the handlers of its own module).
    if (!fork_handler_registered) {
        fork_handler_registered = pthread_atfork(nullptr, nullptr, release_in_child) == 0;
    }
}

void platform_unlock_library()
{
    const int before = cancel_state_before;
    holding = false;
    pthread_mutex_unlock(&library_mutex);
    pthread_setcancelstate(before, nullptr);
}
