/*
 * Runs the checker on the process's standard streams and returns its exit status.
 */
#include <cstdio>

#include "check/check.h"

int main(int argc, char** argv)
{
    return run_tarnquist_check(argc, argv, stdin, stdout, stderr);
}
