// The Win32 side of what only the program asks: the console it may own. Not in the library,
// which never touches a console.
#include <windows.h>

#include "platform/platform.h"

int platform_console_is_own()
{
    // A console that Windows opened for a double-clicked program has that program as its only
    // process; under cmd.exe, PowerShell or a terminal the shell is attached too.
    DWORD processes[2];
    if (GetConsoleProcessList(processes, 2) != 1) {
        return 0;
    }
    // GetConsoleMode answers only for console handles: neither stream may be redirected.
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0 &&
                   GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0
               ? 1
               : 0;
}

// The Win32 layer keeps nothing from one reading to the next.
void platform_read_once() {}
