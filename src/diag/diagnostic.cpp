#include "diag/diagnostic.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

DiagnosticSink diagnostic_sink = nullptr;
std::int32_t diagnostic_level = 0;
DiagnosticLineWriter diagnostic_line_writer = nullptr;
void* diagnostic_line_context = nullptr;

namespace {

// Each band of classes is shown from its own level on: classes up to 2 (negative ones
// included) from level 1, classes 3 to 5 from level 2, higher classes from level 3.
constexpr int LOW_CLASS_LIMIT = 2;
constexpr std::int32_t LOW_CLASS_LEVEL = 1;
constexpr int MIDDLE_CLASS_LIMIT = 5;
constexpr std::int32_t MIDDLE_CLASS_LEVEL = 2;
constexpr std::int32_t HIGH_CLASS_LEVEL = 3;
// Codes above this one are printed whatever the level.
constexpr int ALWAYS_PRINTED_ABOVE = 10000;

constexpr int FAILURE_CLASS = 2;

FailureNote failure_note;

// Most lines fit in this many bytes, formatted on the stack without an allocation; a longer one
// gets a block of its own, and when the heap has none, what fits here of it: a line cut short
// tells the reader more than an empty one.
constexpr std::size_t SHORT_LINE_SIZE = 256;

bool is_shown(int code, std::int32_t level)
{
    const int message_class = diagnostic_class(code);
    if (message_class <= LOW_CLASS_LIMIT) {
        return level >= LOW_CLASS_LEVEL;
    }
    if (message_class <= MIDDLE_CLASS_LIMIT) {
        return level >= MIDDLE_CLASS_LEVEL;
    }
    return level >= HIGH_CLASS_LEVEL;
}

// Keeps control characters and stray high bytes off the terminal; tab and line ends stay
// because the cut below and the reader still need them.
void sanitise(char* message)
{
    for (char* p = message; *p != '\0'; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        const bool printable = byte >= 0x20 && byte <= 0x7E;
        if (!printable && byte != '\t' && byte != '\n' && byte != '\r') {
            *p = '.';
        }
    }
}

// The system's error texts end in "\r\n"; the writer adds its own line end.
void cut_line_end(char* message)
{
    if (char* line_end = std::strrchr(message, '\n'); line_end != nullptr) {
        *line_end = '\0';
    }
    if (char* carriage_return = std::strrchr(message, '\r'); carriage_return != nullptr) {
        *carriage_return = '\0';
    }
}

}  // namespace

void report_diagnostic(int code, const char* format, ...)
{
    if (failure_note.code == 0 && diagnostic_class(code) == FAILURE_CLASS) {
        failure_note.code = code;
    }
    if (diagnostic_sink == nullptr) {
        diagnostic_sink = write_diagnostic;
    }
    va_list arguments;
    va_start(arguments, format);
    diagnostic_sink(code, format, arguments);
    va_end(arguments);
}

void write_diagnostic(int code, const char* format, va_list arguments)
{
    if (!diagnostic_shown(code)) {
        return;
    }
    // One byte more than the text in each buffer: room for the line end written with it.
    char short_line[SHORT_LINE_SIZE + 1];
    va_list measuring_arguments;
    va_copy(measuring_arguments, arguments);
    const int length = std::vsnprintf(short_line, SHORT_LINE_SIZE, format, measuring_arguments);
    va_end(measuring_arguments);
    if (length < 0) {
        short_line[0] = '\0';
    }
    char* message = short_line;
    char* block = nullptr;
    if (length >= 0 && static_cast<std::size_t>(length) >= SHORT_LINE_SIZE) {
        const std::size_t size = static_cast<std::size_t>(length) + 1;
        block = static_cast<char*>(std::malloc(size + 1));
        if (block != nullptr) {
            if (std::vsnprintf(block, size, format, arguments) < 0) {
                block[0] = '\0';
            }
            message = block;
        }
    }

    sanitise(message);
    cut_line_end(message);

    if (diagnostic_line_writer != nullptr) {
        diagnostic_line_writer(diagnostic_line_context, code, message);
    } else {
        // The line and its end in one write.
        const std::size_t used = std::strlen(message);
        message[used] = '\n';
        write_standard_error(message, used + 1);
    }
    std::free(block);
}

void reset_diagnostics()
{
    diagnostic_level = 0;
}

void note_system_error(std::uint32_t error)
{
    if (failure_note.system_error == 0) {
        failure_note.system_error = error;
    }
}

FailureNote take_failure_note()
{
    const FailureNote note = failure_note;
    failure_note = FailureNote{};
    return note;
}

bool diagnostic_shown(int code)
{
    return is_shown(code, diagnostic_level) || code > ALWAYS_PRINTED_ABOVE;
}

int diagnostic_class(int code)
{
    return (code % 10000) / 1000;
}
