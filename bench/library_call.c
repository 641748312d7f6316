/* One in-process call of tarnquist_computer_id, timed: the cost a vendor's licence check pays
 * per check, reading the machine afresh each time. Prints the median of CALLS calls per mode in
 * microseconds. A benchmark, not a test.
 *   library_call [calls] */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <tarnquist/tarnquist.h>

static double now_us(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e6 + (double)t.tv_nsec / 1e3;
}

static int by_value(const void *a, const void *b)
{
    const double x = *(const double *)a;
    const double y = *(const double *)b;
    return (x > y) - (x < y);
}

int main(int argc, char **argv)
{
    const int calls = argc > 1 ? atoi(argv[1]) : 1000;
    const int modes[2] = {TARNQUIST_HOST, TARNQUIST_ADAPTER};
    const char *names[2] = {"host", "adapter"};
    double *times = malloc(sizeof *times * (size_t)(calls > 0 ? calls : 1));
    int m;

    if (times == NULL || calls < 1) {
        return 1;
    }
    for (m = 0; m < 2; ++m) {
        int i;
        char id[TARNQUIST_ID_SIZE];
        size_t size;
        int status = 0;
        for (i = 0; i < calls; ++i) {
            const double start = now_us();
            size = sizeof id;
            status = tarnquist_computer_id(modes[m], id, &size, NULL);
            times[i] = now_us() - start;
        }
        qsort(times, (size_t)calls, sizeof *times, by_value);
        printf("%s\t%.1f\t%s\n", names[m], times[calls / 2], tarnquist_status_text(status));
    }
    free(times);
    return 0;
}
