#pragma once
// tarnquist-check: verdicts on identifiers that tarnquist printed, for whoever receives them.

#include <cstdio>

#include "format/verdict.h"

constexpr int CHECK_EXIT_VALID = 0;
constexpr int CHECK_EXIT_INVALID = 1;
constexpr int CHECK_EXIT_USAGE = 2;

// The program: reads the options and the identifier (arguments, or input when none is given),
// writes the verdict on output and usage errors on errors. Returns the exit status.
int run_tarnquist_check(int argc, char** argv, std::FILE* input, std::FILE* output, std::FILE* errors);
