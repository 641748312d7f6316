#include <cstdio>

#include "diag/diagnostic.h"

void write_standard_error(const char* text, std::size_t length)
{
    // One write of the whole line, without the formatting that the runtime does on an
    // unbuffered stream through a buffer of several KiB on the stack.
    std::fwrite(text, 1, length, stderr);
    std::fflush(stderr);
}
