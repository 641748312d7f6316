#pragma once
// Diagnostics and trace lines that pass the level, collected as the default writer would print
// them, for the tests that run the sources over the Linux layer.

#include <cstdarg>
#include <cstdio>
#include <string>

#include "diag/diagnostic.h"

inline std::string captured;

inline void capture(int code, const char* format, va_list arguments)
{
    if (!diagnostic_shown(code)) {
        return;
    }
    char line[512];
    std::vsnprintf(line, sizeof line, format, arguments);
    captured += line;
    captured += '\n';
}
