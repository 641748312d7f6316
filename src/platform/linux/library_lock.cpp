#include <pthread.h>

#include "platform/platform.h"

namespace {

pthread_mutex_t library_mutex = PTHREAD_MUTEX_INITIALIZER;

}  // namespace

void platform_lock_library()
{
    pthread_mutex_lock(&library_mutex);
}

void platform_unlock_library()
{
    pthread_mutex_unlock(&library_mutex);
}
