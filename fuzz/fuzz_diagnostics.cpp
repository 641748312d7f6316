// The diagnostics writer over arbitrary codes, levels and messages, its output caught and held
// against a model: non-printable bytes become '.', the last line end and then the last carriage
// return end the message, and the class and level decide whether the line is written.
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "diag/diagnostic.h"
#include "fuzz_support.h"

namespace {

int caught = -1;

std::string model_message(const std::string& message)
{
    std::string text = message;
    for (char& c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 || byte > 0x7E) && c != '\t' && c != '\n' && c != '\r') {
            c = '.';
        }
    }
    const std::size_t line_end = text.rfind('\n');
    if (line_end != std::string::npos) {
        text.resize(line_end);
    }
    const std::size_t carriage_return = text.rfind('\r');
    if (carriage_return != std::string::npos) {
        text.resize(carriage_return);
    }
    return text;
}

bool model_printed(int code, std::int32_t level)
{
    const int message_class = (code % 10000) / 1000;
    const bool shown = message_class <= 2 ? level >= 1 : (message_class <= 5 ? level >= 2 : level >= 3);
    return shown || code > 10000;
}

// Runs one report with the standard error stream caught in a memory file.
std::string report_caught(int code, const char* format, const char* argument)
{
    if (ftruncate(caught, 0) != 0 || lseek(caught, 0, SEEK_SET) != 0) {
        std::abort();
    }
    std::fflush(stderr);
    quiet_begin();
    dup2(caught, STDERR_FILENO);
    report_diagnostic(code, format, argument);
    quiet_end();

    std::string text;
    char chunk[4096];
    lseek(caught, 0, SEEK_SET);
    for (ssize_t got = read(caught, chunk, sizeof chunk); got > 0; got = read(caught, chunk, sizeof chunk)) {
        text.append(chunk, static_cast<std::size_t>(got));
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    quiet_begin();  // sets the sanitizers' reports apart from the stream that is caught
    quiet_end();
    caught = memfd_create("caught-diagnostics", MFD_CLOEXEC);
    return caught >= 0 ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    const auto code = static_cast<int>(input.word());
    const std::uint8_t level_byte = input.byte();
    const bool as_format = (input.byte() & 1U) != 0;
    const std::string bytes = input.rest();
    const std::string message = bytes.substr(0, std::strlen(bytes.c_str()));

    // Raised (or not) by the input: levels 0 to 3, and the odd one outside.
    diagnostic_level = level_byte < 250 ? level_byte % 4 : static_cast<std::int8_t>(level_byte);
    std::string got;
    if (as_format) {
        // The message itself as the format, every '%' doubled so that it asks for nothing.
        std::string format;
        for (const char c : message) {
            format += c == '%' ? "%%" : std::string(1, c);
        }
        got = report_caught(code, format.c_str(), nullptr);
    } else {
        got = report_caught(code, "%s", message.c_str());
    }
    const std::string expected = model_printed(code, diagnostic_level) ? model_message(message) + "\n" : "";
    fuzz_expect_equal("written line", got, expected);
    return 0;
}
