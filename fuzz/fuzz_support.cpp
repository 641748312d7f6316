/*
 * Sends standard output and error to /dev/null and back, reports a failed check and aborts, and
 * builds the entry texts that targets compare producers with. The first quiet_begin opens
 * /dev/null and saves copies of both streams; quiet_end restores them and does nothing before
 * that. fuzz_failure ends the quiet first, so its report is seen.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#if defined(TARNQUIST_FUZZ_SANITIZED)
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

// Stays -1 until the first quiet_begin, which tells quiet_end that no streams were saved yet.
int null_stream = -1;
int original_output = -1;
int original_error = -1;

}  // namespace

void quiet_begin()
{
    if (null_stream < 0) {
        null_stream = open("/dev/null", O_WRONLY | O_CLOEXEC);
        original_output = dup(STDOUT_FILENO);
        original_error = dup(STDERR_FILENO);
#if defined(TARNQUIST_FUZZ_SANITIZED)
        // Sanitizer reports go to the saved error stream, so they stay visible while stderr points
        // at /dev/null.
        __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(original_error)));
#endif
    }
    // Buffered text goes out to the current destination before the descriptors change.
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(null_stream, STDOUT_FILENO);
    dup2(null_stream, STDERR_FILENO);
}

void quiet_end()
{
    if (null_stream < 0) {
        return;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(original_output, STDOUT_FILENO);
    dup2(original_error, STDERR_FILENO);
}

void fuzz_failure(const char* what, const std::string& got, const std::string& expected)
{
    quiet_end();
    std::fprintf(stderr, "fuzz check failed: %s\n  got:      %s\n  expected: %s\n", what, got.c_str(),
                 expected.c_str());
    std::abort();
}

std::string model_user_entry(bool name_given, const std::string& name)
{
    // The user field: the name right-aligned in six characters (the first six of a longer
    // one), or "NoUser"; the name ends at its first zero byte.
    std::string field = "NoUser";
    if (name_given) {
        const std::string text = name.substr(0, std::strlen(name.c_str()));
        // For example, "bob" becomes "   bob" and "administrator" becomes "admini".
        field = text.size() < 6 ? std::string(6 - text.size(), ' ') + text : text.substr(0, 6);
    }
    char entry[16];
    std::snprintf(entry, sizeof entry, "%02x%02x%02x%02x%02x%02x", static_cast<unsigned char>(field[0]),
                  static_cast<unsigned char>(field[1]), static_cast<unsigned char>(field[2]),
                  static_cast<unsigned char>(field[3]), static_cast<unsigned char>(field[4]),
                  static_cast<unsigned char>(field[5]));
    return entry;
}

std::string model_processor_entry(std::uint32_t value)
{
    char entry[16];
    std::snprintf(entry, sizeof entry, "0000%08X", value);
    return entry;
}

std::string model_address_entry(const std::uint8_t address[6])
{
    char entry[16];
    // For example, 00 1a 2b 3c 4d 5e gives "3C4D5E001A2B".
    std::snprintf(entry, sizeof entry, "%02X%02X%02X%02X%02X%02X", address[3], address[4], address[5], address[0],
                  address[1], address[2]);
    return entry;
}
