// What only the program asks of the system; the library never touches a console.
#include "linux_sysfs.h"
#include "platform/platform.h"

// A terminal outlives the programs run in it, so nothing ever waits.
int platform_console_is_own() { return 0; }

void platform_read_once() { linux_set_single_reading(); }
