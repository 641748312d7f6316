/* SPDX-License-Identifier: MIT */
/* A vendor's process under memory pressure: one library call with the Nth allocation failing
 * (tests/library/allocation/failing_allocator.c, preloaded). Prints one line:
 *   <reached 0|1> <status> <identifier or -> <empty log lines>
 * Usage: allocation_host host|adapter N. The log sink takes every line, at the most verbose
 * level, so that the lines' own allocations are failed too. */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <tarnquist/tarnquist.h>

static int empty_lines;

static void sink(void *context, int code, const char *line)
{
    (void)context;
    (void)code;
    if (line == NULL || line[0] == '\0') {
        ++empty_lines;
    }
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: allocation_host host|adapter N\n");
        return 2;
    }
    const int mode = strcmp(argv[1], "adapter") == 0 ? TARNQUIST_ADAPTER : TARNQUIST_HOST;
    const long n = strtol(argv[2], NULL, 10);
    void (*arm)(long) = (void (*)(long))dlsym(RTLD_DEFAULT, "failing_allocator_arm");
    int (*disarm)(void) = (int (*)(void))dlsym(RTLD_DEFAULT, "failing_allocator_disarm");
    if (arm == NULL || disarm == NULL) {
        fprintf(stderr, "allocation_host: failing_allocator.so is not preloaded\n");
        return 2;
    }
    if (tarnquist_set_log(sink, NULL, 3) != TARNQUIST_OK) {
        fprintf(stderr, "allocation_host: tarnquist_set_log failed\n");
        return 2;
    }
    char identifier[TARNQUIST_ID_SIZE];
    size_t size = sizeof identifier;
    arm(n);
    const int status = tarnquist_computer_id(mode, identifier, &size, NULL);
    const int reached = disarm();
    printf("%d %d %s %d\n", reached, status, status >= 0 ? identifier : "-", empty_lines);
    return 0;
}
