// The library's interface over the core. The core keeps its process-wide, run-once design (the
// producers' lists, the digest buffers, the mode, the diagnostics level), so every computation
// runs whole under one lock and starts from the state a fresh process would have.
#include "tarnquist/tarnquist.h"

#include <cstddef>
#include <cstring>
#include <exception>
#if defined(__cpp_exceptions)
#include <cxxabi.h>
#endif

#include "diag/diagnostic.h"
#include "driver/driver.h"
#include "format/line.h"
#include "format/verdict.h"
#include "identity/dispatcher.h"
#include "platform/platform.h"
#include "receipt/app_id.h"
#include "receipt/receipt.h"
#include "report/report.h"

static_assert(TARNQUIST_ID_SIZE == IDENTIFIER_SIZE, "the header's buffer size is an identifier and its terminator");
static_assert(TARNQUIST_RECEIPT_SIZE == RECEIPT_TEXT_SIZE && TARNQUIST_APP_ID_SIZE == APP_ID_SIZE &&
                  TARNQUIST_KEY_MIN_SIZE == RECEIPT_MIN_KEY_SIZE && TARNQUIST_MAX_CHANGES == RECEIPT_MAX_CHANGES,
              "the header's sizes are the formats'");
static_assert(TARNQUIST_COMPONENT_PROCESSOR == static_cast<int>(ComponentKind::processor) &&
                  TARNQUIST_COMPONENT_DISK == static_cast<int>(ComponentKind::disk) &&
                  TARNQUIST_COMPONENT_ADAPTER == static_cast<int>(ComponentKind::adapter) &&
                  TARNQUIST_KEPT == static_cast<int>(ComponentChange::kept) &&
                  TARNQUIST_ADDED == static_cast<int>(ComponentChange::added) &&
                  TARNQUIST_REMOVED == static_cast<int>(ComponentChange::removed) &&
                  TARNQUIST_REPLACED == static_cast<int>(ComponentChange::replaced) &&
                  TARNQUIST_ABSENT == static_cast<int>(ComponentChange::absent),
              "the header's codes are the matcher's");
static_assert(TARNQUIST_POLICY_EXACT == static_cast<int>(ReceiptRule::exact) &&
                  TARNQUIST_POLICY_EITHER_PART == static_cast<int>(ReceiptRule::either_part) &&
                  TARNQUIST_POLICY_DISK_AND_ADAPTERS == static_cast<int>(ReceiptRule::disk_and_adapters) &&
                  TARNQUIST_POLICY_COMPONENTS == static_cast<int>(ReceiptRule::components),
              "the header's rules are the matcher's");
static_assert(TARNQUIST_MATCH_FIRST == MATCH_FIRST_PART && TARNQUIST_MATCH_SECOND == MATCH_SECOND_PART);

namespace {

// Guarded by the library lock.
tarnquist_log_fn log_function = nullptr;
void* log_context = nullptr;
int log_level = 0;

constexpr int HIGHEST_LOG_LEVEL = 3;

// The report as the first version of the interface laid it out, to the end of its last field:
// the smallest record a caller may pass, whatever later versions append. A larger one gets the
// fields this version knows, a record of this size only those.
constexpr std::size_t REPORT_FIRST_SIZE = offsetof(tarnquist_report, network_error) + sizeof(unsigned long);
// As released for x86-64 Linux (LP64) and Windows (LLP64); inserting a field would move it.
static_assert(sizeof(void*) != 8 || REPORT_FIRST_SIZE == (sizeof(long) == 8 ? 104 : 72),
              "the first report's layout is frozen: fields may only be appended");

// The match result as version 2.3 first laid it out, to the end of its changes: the smallest
// record a caller may pass.
constexpr std::size_t MATCH_RESULT_FIRST_SIZE =
    offsetof(tarnquist_match_result, changes) + TARNQUIST_MAX_CHANGES * sizeof(tarnquist_change);
static_assert(MATCH_RESULT_FIRST_SIZE == sizeof(std::size_t) + 12 * sizeof(int) + 84 * 3 * sizeof(int) &&
                  (sizeof(void*) != 8 || MATCH_RESULT_FIRST_SIZE == 1064),
              "the first match result's layout is frozen: fields may only be appended");

// Guarded by the library lock: the recorded computation behind a receipt, tens of kilobytes,
// kept off the caller's stack.
ModeReport receipt_reading;

// Taken for a computation or a change of the sink; not taken when the calling thread holds it
// already, which is a call from the caller's own sink.
class LibraryLock {
public:
    LibraryLock() : taken_(platform_lock_library()) {}
    ~LibraryLock()
    {
        if (taken_) {
            platform_unlock_library();
        }
    }
    LibraryLock(const LibraryLock&) = delete;
    LibraryLock& operator=(const LibraryLock&) = delete;
    bool taken() const { return taken_; }

private:
    bool taken_;
};

// The caller's sink as one computation uses it. An exception from the sink is held here, the
// sink is not called again in that computation, and the exception leaves the library only
// after the computation has ended and the lock is released.
struct SinkCall {
    tarnquist_log_fn function;
    void* context;
    std::exception_ptr thrown;
};

void forward_line(void* context, int code, const char* line)
{
    SinkCall* call = static_cast<SinkCall*>(context);
    if (call->function == nullptr || call->thrown) {
        return;
    }
#if defined(__cpp_exceptions)
    try {
        call->function(call->context, code, line);
    } catch (abi::__forced_unwind&) {
        // The thread is ending (pthread_exit from the sink): that cannot be held back.
        throw;
    } catch (...) {
        call->thrown = std::current_exception();
    }
#else
    // Built without exceptions (the program, which installs no sink).
    call->function(call->context, code, line);
#endif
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
    std::memcpy(report, &filled, report->size < sizeof filled ? report->size : sizeof filled);
}

// What an error other than a short buffer leaves: *size 0 and, in a buffer of at least one byte,
// the empty text. capacity is *size as the caller gave it.
int failed(int status, char* buffer, std::size_t capacity, std::size_t* size)
{
    if (buffer != nullptr && capacity > 0) {
        buffer[0] = '\0';
    }
    *size = 0;
    return status;
}

// One computation from a fresh start, as the program makes it; the result, without its line
// end, is copied out before the lock is released.
int compute(int mode, char* buffer, std::size_t* size, tarnquist_report* report, SinkCall* sink)
{
    LibraryLock lock;
    if (!lock.taken()) {
        return failed(TARNQUIST_E_RECURSIVE, buffer, *size, size);
    }
    sink->function = log_function;
    sink->context = log_context;
    ComputeResult computed;
    compute_identifier(ComputeRequest{mode == TARNQUIST_ADAPTER ? MODE_ADAPTERS : MODE_HOST,
                                      log_function != nullptr ? log_level : 0, forward_line, sink},
                       &computed);
    const ComputerIdOutcome& outcome = computed.outcome;
    const char* identifier = computed.identifier;
    const unsigned long network_error = computed.network_error;
    int status = TARNQUIST_OK;
    if (!computed.started) {
        status = TARNQUIST_E_SYSTEM;
    } else if (identifier == nullptr) {
        status = TARNQUIST_E_UNAVAILABLE;
    } else if ((outcome.flags & FLAG_RANDOM_FIRST) != 0) {
        status = TARNQUIST_RANDOM;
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
    if (report != nullptr) {
        fill_report(report, outcome, network_error);
    }
    return status;
}

// The status of a computation: OK, RANDOM, or why there is no identifier.
int computed_status(bool started, bool formed, std::uint32_t flags)
{
    if (!started) {
        return TARNQUIST_E_SYSTEM;
    }
    if (!formed) {
        return TARNQUIST_E_UNAVAILABLE;
    }
    return (flags & FLAG_RANDOM_FIRST) != 0 ? TARNQUIST_RANDOM : TARNQUIST_OK;
}

// Hands text (terminated) to the caller as the computing calls do: whole with status, or
// TARNQUIST_E_BUFFER and the size needed.
int give_text(int status, const char* text, char* buffer, std::size_t capacity, std::size_t* size)
{
    const std::size_t length = std::strlen(text);
    if (length + 1 > capacity) {
        failed(TARNQUIST_E_BUFFER, buffer, capacity, size);
        *size = length + 1;
        return TARNQUIST_E_BUFFER;
    }
    std::memcpy(buffer, text, length + 1);
    *size = length;
    return status;
}

// The text a keyed call makes: a receipt or an app id.
constexpr std::size_t KEYED_TEXT_SIZE = RECEIPT_TEXT_SIZE;
static_assert(APP_ID_SIZE <= KEYED_TEXT_SIZE);

// A call that computes under a vendor's key: its arguments checked (known_choice: its flags or
// mode), then under the lock make(key, key_size, text) writes the text into KEYED_TEXT_SIZE
// bytes and gives the computation's status; the text is handed out as the computing calls do.
template <typename Make>
int keyed_call(const void* key, std::size_t key_size, bool known_choice, char* buffer, std::size_t* size, Make make)
{
    if (size == nullptr) {
        return TARNQUIST_E_ARGUMENT;
    }
    const std::size_t capacity = *size;
    if (buffer == nullptr && capacity > 0) {
        return failed(TARNQUIST_E_ARGUMENT, nullptr, 0, size);
    }
    if (key == nullptr || key_size < TARNQUIST_KEY_MIN_SIZE || !known_choice) {
        return failed(TARNQUIST_E_ARGUMENT, buffer, capacity, size);
    }
    LibraryLock lock;
    if (!lock.taken()) {
        return failed(TARNQUIST_E_RECURSIVE, buffer, capacity, size);
    }
    char text[KEYED_TEXT_SIZE] = "";
    const int status = make(static_cast<const std::uint8_t*>(key), key_size, text);
    if (status < 0) {
        return failed(status, buffer, capacity, size);
    }
    return give_text(status, text, buffer, capacity, size);
}

int receipt_status(ReceiptFault fault)
{
    return fault == ReceiptFault::none ? TARNQUIST_OK
           : fault == ReceiptFault::check ? TARNQUIST_E_CHECK
                                          : TARNQUIST_E_MALFORMED;
}

// The verdict's status: valid identifiers are OK or RANDOM.
int verdict_status(const char* identifier, IdentifierVerdict* verdict)
{
    if (identifier == nullptr) {
        return TARNQUIST_E_ARGUMENT;
    }
    // Blanks around the identifier are skipped however many there are; what lies between them
    // is far longer than any identifier line when it exceeds CHECK_INPUT_SIZE, and is not read on.
    const char* text = nullptr;
    std::size_t length = 0;
    if (!trim_terminated_text(identifier, &text, &length)) {
        return TARNQUIST_E_MALFORMED;
    }
    if (check_identifier(text, length, verdict)) {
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
    if (size == nullptr) {
        return TARNQUIST_E_ARGUMENT;
    }
    const std::size_t capacity = *size;
    if (buffer == nullptr && capacity > 0) {
        return failed(TARNQUIST_E_ARGUMENT, nullptr, 0, size);
    }
    if ((mode != TARNQUIST_HOST && mode != TARNQUIST_ADAPTER) || (report != nullptr && report->size < REPORT_FIRST_SIZE)) {
        return failed(TARNQUIST_E_ARGUMENT, buffer, capacity, size);
    }
    SinkCall sink{};
    const int status = compute(mode, buffer, size, report, &sink);
    if (sink.thrown) {
        // The lock is released and the core left as after any computation; the caller's buffer
        // and size are left as an error leaves them.
        failed(status, buffer, capacity, size);
        std::rethrow_exception(sink.thrown);
    }
    return status;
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
    if (matched == nullptr) {
        return TARNQUIST_E_ARGUMENT;
    }
    *matched = 0;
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
        return "An argument is invalid: a null pointer, an unknown mode, flag or policy, a level outside 0 to "
               "3, a key shorter than 16 bytes, a report or result whose size field is too small, or two "
               "receipts made under different keys.";
    case TARNQUIST_E_MALFORMED:
        return "The text is not shaped as an identifier, or as a receipt.";
    case TARNQUIST_E_CHECK:
        return "The identifier's check field does not match the rest: the identifier was changed. Verification "
               "notices any one changed or missing character (in all but about one identifier in 40 "
               "million), but not two characters or the two parts swapped. Or a receipt's check does not "
               "match: the receipt was changed or cut.";
    case TARNQUIST_E_RECURSIVE:
        return "The library was called from inside its own callback, the log sink, where computing and "
               "changing the sink are refused.";
    default:
        return "Unknown status.";
    }
}

const char* tarnquist_version(void)
{
    return TARNQUIST_VERSION;
}

int tarnquist_explain(unsigned flags, char* buffer, size_t* size)
{
    if (size == nullptr) {
        return TARNQUIST_E_ARGUMENT;
    }
    const std::size_t capacity = *size;
    if (buffer == nullptr && capacity > 0) {
        return failed(TARNQUIST_E_ARGUMENT, nullptr, 0, size);
    }
    if ((flags & ~(TARNQUIST_EXPLAIN_FULL | TARNQUIST_EXPLAIN_TEXT)) != 0) {
        return failed(TARNQUIST_E_ARGUMENT, buffer, capacity, size);
    }
    LibraryLock lock;
    if (!lock.taken()) {
        return failed(TARNQUIST_E_RECURSIVE, buffer, capacity, size);
    }
    // Kept off the stack: the records of two computations are tens of kilobytes.
    static ReportInputs inputs;
    gather_report(&inputs);
    const unsigned report_flags = ((flags & TARNQUIST_EXPLAIN_FULL) != 0 ? REPORT_FULL_VALUES : 0U) |
                                  ((flags & TARNQUIST_EXPLAIN_TEXT) != 0 ? REPORT_TEXT : 0U);
    const std::size_t needed = write_report(inputs, report_flags, buffer, capacity);
    if (needed > capacity) {
        failed(TARNQUIST_E_BUFFER, buffer, capacity, size);
        *size = needed;
        return TARNQUIST_E_BUFFER;
    }
    *size = needed - 1;
    return TARNQUIST_OK;
}

int tarnquist_receipt(const void* key, size_t key_size, unsigned flags, char* buffer, size_t* size)
{
    const std::int32_t mode = (flags & TARNQUIST_RECEIPT_ADAPTER) != 0 ? MODE_ADAPTERS : MODE_HOST;
    return keyed_call(key, key_size, (flags & ~TARNQUIST_RECEIPT_ADAPTER) == 0, buffer, size,
                      [mode](const std::uint8_t* key_bytes, std::size_t key_length, char* text) {
                          Receipt receipt;
                          const bool made = take_receipt(key_bytes, key_length, mode, &receipt_reading, &receipt);
                          if (made) {
                              write_receipt(receipt, text, KEYED_TEXT_SIZE);
                          }
                          return computed_status(receipt_reading.started, made, receipt_reading.outcome.flags);
                      });
}

int tarnquist_match(const char* old_receipt, const char* new_receipt, const tarnquist_policy* policy,
                    tarnquist_match_result* result)
{
    if (result == nullptr || result->size < MATCH_RESULT_FIRST_SIZE) {
        return TARNQUIST_E_ARGUMENT;
    }
    tarnquist_match_result filled{};
    filled.size = result->size;
    int status = TARNQUIST_OK;
    Receipt old_parsed;
    Receipt new_parsed;
    if (old_receipt == nullptr || new_receipt == nullptr || policy == nullptr || policy->least < 0 ||
        policy->rule < TARNQUIST_POLICY_EXACT || policy->rule > TARNQUIST_POLICY_COMPONENTS) {
        status = TARNQUIST_E_ARGUMENT;
    } else if ((status = receipt_status(parse_receipt(old_receipt, &old_parsed))) != TARNQUIST_OK) {
        filled.faulty = TARNQUIST_FAULT_OLD;
    } else if ((status = receipt_status(parse_receipt(new_receipt, &new_parsed))) != TARNQUIST_OK) {
        filled.faulty = TARNQUIST_FAULT_NEW;
    } else if (std::memcmp(old_parsed.key_tag, new_parsed.key_tag, sizeof old_parsed.key_tag) != 0) {
        status = TARNQUIST_E_ARGUMENT;
        filled.faulty = TARNQUIST_FAULT_KEYS;
    } else {
        ReceiptMatch match;
        match_receipts(old_parsed, new_parsed, &match);
        filled.accepted = receipt_policy_accepts(match, old_parsed, static_cast<ReceiptRule>(policy->rule),
                                                 static_cast<std::size_t>(policy->least))
                              ? 1
                              : 0;
        filled.parts = (match.first_part ? TARNQUIST_MATCH_FIRST : 0U) | (match.second_part ? TARNQUIST_MATCH_SECOND : 0U);
        filled.kept = static_cast<int>(match.kept);
        filled.added = static_cast<int>(match.added);
        filled.removed = static_cast<int>(match.removed);
        filled.adapters_kept = static_cast<int>(match.adapters_kept);
        filled.adapters_added = static_cast<int>(match.adapters_added);
        filled.adapters_removed = static_cast<int>(match.adapters_removed);
        filled.processor = static_cast<int>(match.processor);
        filled.disk = static_cast<int>(match.disk);
        filled.change_count = static_cast<int>(match.change_count);
        for (std::size_t i = 0; i < match.change_count; ++i) {
            filled.changes[i].kind = static_cast<int>(match.changes[i].kind);
            filled.changes[i].change = static_cast<int>(match.changes[i].change);
            filled.changes[i].position = static_cast<int>(match.changes[i].position);
        }
    }
    std::memcpy(result, &filled, result->size < sizeof filled ? result->size : sizeof filled);
    return status;
}

int tarnquist_app_id(const void* key, size_t key_size, int mode, char* buffer, size_t* size)
{
    return keyed_call(key, key_size, mode == TARNQUIST_HOST || mode == TARNQUIST_ADAPTER, buffer, size,
                      [mode](const std::uint8_t* key_bytes, std::size_t key_length, char* text) {
                          ComputeResult computed;
                          compute_identifier(ComputeRequest{mode == TARNQUIST_ADAPTER ? MODE_ADAPTERS : MODE_HOST,
                                                            0, nullptr, nullptr},
                                             &computed);
                          const bool made = make_app_id(key_bytes, key_length, computed, text);
                          return computed_status(computed.started, made, computed.outcome.flags);
                      });
}

int tarnquist_set_log(tarnquist_log_fn fn, void* context, int level)
{
    if (fn != nullptr && (level < 0 || level > HIGHEST_LOG_LEVEL)) {
        return TARNQUIST_E_ARGUMENT;
    }
    LibraryLock lock;
    if (!lock.taken()) {
        return TARNQUIST_E_RECURSIVE;
    }
    log_function = fn;
    log_context = fn != nullptr ? context : nullptr;
    log_level = fn != nullptr ? level : 0;
    return TARNQUIST_OK;
}

}  // extern "C"
