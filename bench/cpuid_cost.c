/* What one execution of the processor identification instruction costs here: on a virtual
 * machine whose hypervisor answers it, it leaves the guest, and the C library's start-up and the
 * program's processor entry execute it. bench/compare.sh prints it beside its table, since it
 * moves the ratios to a static no-op from one machine to another. A benchmark, not a test.
 *   cpuid_cost [executions per leaf] */
#include <cpuid.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double now_us(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e6 + (double)t.tv_nsec / 1e3;
}

int main(int argc, char **argv)
{
    /* The leaves the program asks: the signature, the highest extended leaf, the brand string. */
    const unsigned leaves[] = {1, 0x80000000U, 0x80000002U};
    const int count = argc > 1 ? atoi(argv[1]) : 2000;
    double total = 0;
    size_t i;
    int k;

    if (count < 1) {
        return 1;
    }
    for (i = 0; i < sizeof leaves / sizeof leaves[0]; ++i) {
        const double start = now_us();
        for (k = 0; k < count; ++k) {
            unsigned eax, ebx, ecx, edx;
            __cpuid_count(leaves[i], 0, eax, ebx, ecx, edx);
            __asm__ volatile("" : : "r"(eax), "r"(ebx), "r"(ecx), "r"(edx));
        }
        total += now_us() - start;
    }
    printf("%.2f\n", total / (double)(count * (int)(sizeof leaves / sizeof leaves[0])));
    return 0;
}
