// The verbosity the program takes from its environment; the library's caller chooses a level
// through its own interface instead.
#include "diag/diagnostic.h"

namespace {

constexpr std::int32_t HIGHEST_LEVEL = 3;

}  // namespace

std::int32_t verbosity_from_text(const char* text)
{
    if (text == nullptr || *text == '\0') {
        return 0;
    }
    // Accumulate with a ceiling so that a long run of digits cannot overflow.
    std::int32_t value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') {
            return 0;
        }
        if (value <= HIGHEST_LEVEL) {
            value = value * 10 + (*p - '0');
        }
    }
    return value <= HIGHEST_LEVEL ? value : 0;
}
