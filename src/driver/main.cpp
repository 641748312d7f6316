#include "driver/driver.h"
#include "platform/platform.h"

int main(int argc, char** argv)
{
    platform_protect_library_search();
    return run_tarnquist(argc, argv);
}
