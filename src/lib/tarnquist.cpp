// The library's interface over the core. The core keeps its process-wide, run-once design (the
// producers' lists, the digest buffers, the mode, the diagnostics level), so every computation
// runs whole under one lock and starts from the state a fresh process would have.
#include "tarnquist/tarnquist.h"

#include <cstring>

#include "diag/diagnostic.h"
#include "driver/driver.h"
#include "format/verdict.h"
#include "identity/dispatcher.h"
#include "platform/platform.h"

namespace {

// Guarded by the library lock.
tarnquist_log_fn log_function = nullptr;
void* log_context = nullptr;
int log_level = 0;

constexpr int HIGHEST_LOG_LEVEL = 3;

// The report as the first version of the interface laid it out; a caller's record is never
// smaller, and a larger one from a later header gets only these fields.
constexpr std::size_t REPORT_FIRST_SIZE = sizeof(tarnquist_report);

class LibraryLock {
public:
    LibraryLock() { platform_lock_library(); }
    ~LibraryLock() { platform_unlock_library(); }
    LibraryLock(const LibraryLock&) = delete;
    LibraryLock& operator=(const LibraryLock&) = delete;
};

void forward_line(void* context, int code, const char* line)
{
    if (log_function != nullptr) {
        log_function(context, code, line);
    }
}

tarnquist_source source_of(const SourceOutcome& outcome)
{
    tarnquist_source source{};
    source.read = outcome.read ? 1 : 0;
    source.available = outcome.available ? 1 : 0;
    source.diagnostic = outcome.diagnostic;
    source.system_error = outcome.system_error;
    return source;
}

void fill_report(tarnquist_report* report, const ComputerIdOutcome& outcome, unsigned long network_error)
{
    tarnquist_report filled{};
    filled.size = report->size;
    filled.flags = outcome.flags;
    if (outcome.flags != 0) {
        filled.first_part = (outcome.flags & FLAG_RANDOM_FIRST) != 0 ? TARNQUIST_PART_RANDOM : TARNQUIST_PART_ADAPTERS;
        filled.second_part = (outcome.flags & FLAG_SECOND_FILTERED) != 0 ? TARNQUIST_PART_FILTERED : TARNQUIST_PART_HOST;
    } else if (outcome.random.read && !outcome.random.available) {
        // The random group was needed and the system's generator gave nothing.
        filled.first_part = TARNQUIST_PART_RANDOM;
    }
    filled.adapters = source_of(outcome.adapters);
    filled.filtered = source_of(outcome.filtered);
    filled.host = source_of(outcome.host);
    filled.network_error = network_error;
    std::memcpy(report, &filled, REPORT_FIRST_SIZE);
}

// One computation from a fresh start, as the program makes it; the result, without its line
// end, is copied out before the lock is released.
int compute(int mode, char* buffer, std::size_t* size, tarnquist_report* report)
{
    LibraryLock lock;
    reset_diagnostics();
    diagnostic_sink = write_diagnostic;
    diagnostic_level = log_function != nullptr ? log_level : 0;
    diagnostic_line_writer = forward_line;
    diagnostic_line_context = log_context;
    IdMode = mode == TARNQUIST_ADAPTER ? MODE_ADAPTERS : MODE_HOST;
    reset_identity_sources();
    take_failure_note();

    ComputerIdOutcome outcome{};
    int status = TARNQUIST_OK;
    const char* identifier = nullptr;
    unsigned long network_error = 0;
    // A start that fails is undone where it fails.
    const bool started = start_network_stack() != 0;
    if (!started) {
        network_error = take_failure_note().system_error;
        status = TARNQUIST_E_SYSTEM;
    } else {
        identifier = assemble_computer_id(&outcome);
        if (identifier == nullptr) {
            status = TARNQUIST_E_UNAVAILABLE;
        } else if ((outcome.flags & FLAG_RANDOM_FIRST) != 0) {
            status = TARNQUIST_RANDOM;
        }
    }

    const std::size_t capacity = *size;
    if (identifier != nullptr) {
        std::size_t length = std::strlen(identifier);
        if (length > 0 && identifier[length - 1] == '\n') {
            --length;
        }
        if (length + 1 > capacity) {
            *size = length + 1;
            status = TARNQUIST_E_BUFFER;
        } else {
            std::memcpy(buffer, identifier, length);
            buffer[length] = '\0';
            *size = length;
        }
    }
    if (status < 0 && status != TARNQUIST_E_BUFFER) {
        *size = 0;
    }
    if (status < 0 && capacity > 0) {
        buffer[0] = '\0';
    }
    if (started) {
        stop_network_stack();
    }
    if (report != nullptr) {
        fill_report(report, outcome, network_error);
    }
    diagnostic_line_writer = nullptr;
    diagnostic_line_context = nullptr;
    reset_diagnostics();
    return status;
}

// The verdict's status: valid identifiers are OK or RANDOM.
int verdict_status(const char* identifier, IdentifierVerdict* verdict)
{
    if (identifier == nullptr) {
        return TARNQUIST_E_ARGUMENT;
    }
    // An identifier line is 61 characters; anything far longer is no identifier, and reading
    // it would only cost time.
    const std::size_t length = strnlen(identifier, CHECK_INPUT_SIZE + 1);
    if (check_identifier(identifier, length, verdict)) {
        return (verdict->source_flags & FLAG_RANDOM_FIRST) != 0 ? TARNQUIST_RANDOM : TARNQUIST_OK;
    }
    switch (verdict->fault) {
    case CheckFault::check_mismatch:
        return TARNQUIST_E_CHECK;
    case CheckFault::no_identifier:
        return TARNQUIST_E_UNAVAILABLE;
    default:
        return TARNQUIST_E_MALFORMED;
    }
}

}  // namespace

extern "C" {

int tarnquist_computer_id(int mode, char* buffer, size_t* size, tarnquist_report* report)
{
    if ((mode != TARNQUIST_HOST && mode != TARNQUIST_ADAPTER) || size == nullptr ||
        (buffer == nullptr && *size > 0) || (report != nullptr && report->size < REPORT_FIRST_SIZE)) {
        return TARNQUIST_E_ARGUMENT;
    }
    return compute(mode, buffer, size, report);
}

int tarnquist_verify(const char* identifier, unsigned* flags)
{
    IdentifierVerdict verdict;
    const int status = verdict_status(identifier, &verdict);
    if (flags != nullptr) {
        *flags = status >= 0 ? verdict.source_flags : 0;
    }
    return status;
}

int tarnquist_compare(const char* a, const char* b, unsigned* matched)
{
    if (matched != nullptr) {
        *matched = 0;
    }
    IdentifierVerdict first;
    IdentifierVerdict second;
    int status = verdict_status(a, &first);
    if (status < 0) {
        return status;
    }
    status = verdict_status(b, &second);
    if (status < 0) {
        return status;
    }
    if (matched == nullptr) {
        return TARNQUIST_E_ARGUMENT;
    }
    *matched = compare_identifiers(first, second);
    return TARNQUIST_OK;
}

const char* tarnquist_status_text(int status)
{
    switch (status) {
    case TARNQUIST_OK:
        return "The identifier was computed.";
    case TARNQUIST_RANDOM:
        return "The identifier was computed, but its first part is a random group standing in for missing "
               "network adapters; it changes on every call and must not be bound to a licence.";
    case TARNQUIST_E_UNAVAILABLE:
        return "No identifier can be formed on this machine: a source it needs could not be read.";
    case TARNQUIST_E_BUFFER:
        return "The buffer is too small for the identifier.";
    case TARNQUIST_E_SYSTEM:
        return "The system's network stack did not start.";
    case TARNQUIST_E_ARGUMENT:
        return "An argument is invalid: a null pointer, an unknown mode, a level outside 0 to 3, or a "
               "report whose size field is too small.";
    case TARNQUIST_E_MALFORMED:
        return "The text is not shaped as an identifier.";
    case TARNQUIST_E_CHECK:
        return "The identifier's check field does not match the rest: it was altered or mistyped.";
    default:
        return "Unknown status.";
    }
}

const char* tarnquist_version(void)
{
    return TARNQUIST_VERSION;
}

int tarnquist_set_log(tarnquist_log_fn fn, void* context, int level)
{
    if (level < 0 || level > HIGHEST_LOG_LEVEL) {
        return TARNQUIST_E_ARGUMENT;
    }
    LibraryLock lock;
    log_function = fn;
    log_context = fn != nullptr ? context : nullptr;
    log_level = fn != nullptr ? level : 0;
    return TARNQUIST_OK;
}

}  // extern "C"
