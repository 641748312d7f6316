/* SPDX-License-Identifier: MIT */
/* Preloaded into a host process: once armed, the Nth allocation from then on (malloc, calloc,
 * realloc, aligned ones) returns null with ENOMEM, as a heap under pressure does. The host arms it
 * right before a library call and asks afterwards whether the Nth allocation was reached. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stddef.h>
#include <stdlib.h>

static long armed_at;   /* 0: off; otherwise the allocation that fails */
static long counted;    /* allocations since arming */
static int reached;

/* glibc's own entry points, so that no dlsym (which may allocate) runs inside malloc. */
extern void *__libc_malloc(size_t size);
extern void *__libc_calloc(size_t count, size_t size);
extern void *__libc_realloc(void *block, size_t size);
extern void *__libc_memalign(size_t alignment, size_t size);

static int fails_now(void)
{
    if (armed_at == 0) {
        return 0;
    }
    if (++counted == armed_at) {
        reached = 1;
        errno = ENOMEM;
        return 1;
    }
    return 0;
}

void failing_allocator_arm(long n)
{
    counted = 0;
    reached = 0;
    armed_at = n;
}

/* Disarms; whether the armed allocation was reached. */
int failing_allocator_disarm(void)
{
    armed_at = 0;
    return reached;
}

void *malloc(size_t size) { return fails_now() ? NULL : __libc_malloc(size); }
void *calloc(size_t count, size_t size) { return fails_now() ? NULL : __libc_calloc(count, size); }
void *realloc(void *block, size_t size) { return fails_now() ? NULL : __libc_realloc(block, size); }
void *memalign(size_t alignment, size_t size) { return fails_now() ? NULL : __libc_memalign(alignment, size); }
void *aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }
int posix_memalign(void **block, size_t alignment, size_t size)
{
    if (fails_now()) {
        return ENOMEM;
    }
    *block = __libc_memalign(alignment, size);
    return *block != NULL ? 0 : ENOMEM;
}
