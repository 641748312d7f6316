#include <cstdio>

#include "driver/driver.h"
#include "platform/platform.h"

int main(int argc, char** argv)
{
    platform_protect_library_search();
    platform_read_once();
    // The one line goes out at the flush right after it: a buffer of the program's own spares
    // stdio's look at the stream (fstat) and the heap block it would take for it.
    static char output[512];
    std::setvbuf(stdout, output, _IOFBF, sizeof output);
    return run_tarnquist(argc, argv);
}
