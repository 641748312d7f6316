#include "driver/console_wait.h"

#include <cstdio>

#include "platform/platform.h"

namespace {

// No line end after the prompt: the cursor waits beside it, and Enter moves it on.
constexpr char CLOSE_PROMPT_TEXT[] = "\nPress Enter to close this window.";

}  // namespace

void wait_for_enter_on_own_console()
{
    // The window would vanish with the line still unread by the person who double-clicked.
    if (platform_console_is_own() == 0) {
        return;
    }
    std::fputs(CLOSE_PROMPT_TEXT, stderr);
    std::fflush(stderr);
    // A closed input (end of file, or an error) ends the wait as Enter does.
    for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
    }
}
