#pragma once
// Coded diagnostics: filtered by class and verbosity level, one sanitised line each on the
// standard error stream.

#include <cstdarg>
#include <cstddef>
#include <cstdint>

using DiagnosticSink = void (*)(int code, const char* format, va_list arguments);

extern DiagnosticSink diagnostic_sink;   // null until the first report
extern std::int32_t diagnostic_level;    // 0 after reset_diagnostics

// Reports a code with a printf-style message. Never changes the caller's course.
void report_diagnostic(int code, const char* format, ...);

// The default sink: formats, sanitises, cuts the last line end (then the last carriage
// return), and prints when the class and level allow it or the code is above 10000.
void write_diagnostic(int code, const char* format, va_list arguments);

void reset_diagnostics();

// The first failure reported since the last take: a class-2 code, and the system's error number
// that the reporter noted with it (0 when it had none).
struct FailureNote {
    int code;
    std::uint32_t system_error;
};

// Called by a reporter that knows the system's error number behind the failure it reports.
void note_system_error(std::uint32_t error);

// The note so far, emptied for the next.
FailureNote take_failure_note();

// Writes length bytes of text, whole lines with their ends, to the standard error stream at
// once and flushes it: what the default writer does with a line when no line writer is set. The
// program links the writer of diag/standard_error.cpp; the library links one that writes
// nothing (lib/quiet_streams.cpp), since it hands every line to its caller and never writes to
// the streams of the process that loads it.
void write_standard_error(const char* text, std::size_t length);

// Where the default writer puts a line that passes the filter, without its line end; null,
// the standard error stream. The library hands lines to its caller this way.
using DiagnosticLineWriter = void (*)(void* context, int code, const char* line);
extern DiagnosticLineWriter diagnostic_line_writer;
extern void* diagnostic_line_context;

// Whether the default writer would print a report of code at the current level. Lets a caller
// skip building a costly message that would not be shown anyway.
bool diagnostic_shown(int code);

// The class of a code: its thousands digit, (code % 10000) / 1000 with C's truncation.
int diagnostic_class(int code);

// The level that the environment variable TARNQUIST_VERBOSE asks for (diag/verbosity.cpp, built
// into the program only): a whole number 0 to 3;
// null, empty or anything else gives 0. Only a text of decimal digits alone counts, so
// leading zeros are accepted ("01" is 1, "003" is 3) while a sign, a space, any other
// character or a value above 3 ("+1", " 1", "1x", "-1", "4", "10") gives 0. Any number of
// digits is read without overflow.
std::int32_t verbosity_from_text(const char* text);
