/*
 * Formats the trace lines that the header describes. Each function checks diagnostic_shown for its
 * code before formatting anything. trace_adapter and trace_chosen_type also hand their facts to
 * the report whenever it is recording, even when the line is not shown. Texts from the system pass
 * through copy_printable, and addresses through format_trace_address. The disk and serial lines
 * are only shown, never recorded here.
 */
#include "identity/trace.h"

#include <cstdio>

#include "diag/diagnostic.h"
#include "report/record.h"

namespace {

constexpr std::size_t DESCRIPTION_SIZE = 128;
constexpr std::size_t SERIAL_SIZE = 128;
constexpr std::size_t NAME_SIZE = 96;
constexpr std::size_t ADDRESS_BYTES_READABLE = 8;
constexpr char CUT_MARK[] = "...";

// Any code other than TRACE_ADAPTER is named the filtered source, including the disk codes, which
// have their own wording instead.
constexpr const char* source_name(int code)
{
    return code == TRACE_ADAPTER ? "adapter source" : "filtered source";
}

// Copies characters while they last and out has room; a text that does not fit ends in "..."
// so that a cut description is not mistaken for the whole one.
template <typename Character>
void copy_printable(const Character* text, char* out, std::size_t size)
{
    // With no room even for the terminator, out is left untouched.
    if (size == 0) {
        return;
    }
    std::size_t length = 0;
    if (text != nullptr) {
        std::size_t read = 0;
        for (; text[read] != 0; ++read) {
            const auto code = static_cast<std::uint32_t>(text[read]);
            const bool quote = code == '"';
            // Stops once the next character, two for an escaped quote, would leave no byte for the
            // terminator. With size 8 and "abcdefghij" the loop keeps "abcdefg".
            if (length + (quote ? 2 : 1) >= size) {
                break;
            }
            if (quote) {
                out[length++] = '\\';
            }
            out[length++] = (code >= 0x20 && code <= 0x7E) ? static_cast<char>(code) : '?';
        }
        // The text was cut, so its last three kept characters become "...". The example above ends
        // as "abcd...". Buffers of four bytes or less, or fewer than three kept characters, get no
        // mark.
        if (text[read] != 0 && length >= sizeof CUT_MARK - 1 && size > sizeof CUT_MARK) {
            for (std::size_t i = 0; i + 1 < sizeof CUT_MARK; ++i) {
                out[length - (sizeof CUT_MARK - 1) + i] = CUT_MARK[i];
            }
        }
    }
    out[length] = '\0';
}

}  // namespace

bool tracing()
{
    // The level of TRACE_ADAPTER stands for every trace code here. Recording alone is also enough,
    // so the producers gather the trace facts the report needs.
    return diagnostic_shown(TRACE_ADAPTER) || recording();
}

void printable_wide_text(const wchar_t* text, char* out, std::size_t size)
{
    copy_printable(text, out, size);
}

void printable_text(const char* text, char* out, std::size_t size)
{
    // Read as unsigned char so that each byte's code is 0 to 255, and every byte above 0x7E
    // becomes '?'.
    copy_printable(reinterpret_cast<const unsigned char*>(text), out, size);
}

void format_trace_address(const std::uint8_t* address, std::uint32_t length, char* out)
{
    // Eight bytes give 16 digits and 7 colons, 23 characters, so the terminator fits in
    // TRACE_ADDRESS_SIZE. A six-byte address takes 17.
    const std::size_t count = length < ADDRESS_BYTES_READABLE ? length : ADDRESS_BYTES_READABLE;
    if (count == 0 || address == nullptr) {
        std::snprintf(out, TRACE_ADDRESS_SIZE, "none");
        return;
    }
    std::size_t used = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const int written = std::snprintf(out + used, TRACE_ADDRESS_SIZE - used, i == 0 ? "%02x" : ":%02x",
                                          static_cast<unsigned>(address[i]));
        if (written < 0) {
            break;
        }
        used += static_cast<std::size_t>(written);
    }
}

void trace_adapter(int code, const AdapterView& adapter, const char* verdict, const char* keyword)
{
    // Recording comes before the shown check, so the report lists every adapter a producer looked
    // at, even at levels where the line is not formatted. TRACE_ADAPTER maps to the adapters
    // source and any other code to the filtered one.
    if (recording()) {
        record_adapter(code == TRACE_ADAPTER ? RecordedSource::adapters : RecordedSource::filtered, adapter,
                       verdict_of_text(verdict), keyword);
    }
    if (!diagnostic_shown(code)) {
        return;
    }
    char address[TRACE_ADDRESS_SIZE];
    format_trace_address(adapter.address, adapter.address_length, address);
    char description[DESCRIPTION_SIZE];
    printable_wide_text(adapter.description, description, sizeof description);
    // Room for a printable name of up to 95 characters, its two quotes, the comma, the space and
    // the terminator. Without a name the line goes straight on to "type".
    char name[NAME_SIZE + 4] = "";
    if (adapter.name != nullptr && adapter.name[0] != 0) {
        char printable_name[NAME_SIZE];
        printable_wide_text(adapter.name, printable_name, sizeof printable_name);
        std::snprintf(name, sizeof name, "\"%s\", ", printable_name);
    }
    if (keyword != nullptr) {
        report_diagnostic(code, "trace %d: %s: %stype %u, address %s, \"%s\": %s \"%s\"", code, source_name(code),
                          name, static_cast<unsigned>(adapter.type), address, description, verdict, keyword);
    } else {
        report_diagnostic(code, "trace %d: %s: %stype %u, address %s, \"%s\": %s", code, source_name(code), name,
                          static_cast<unsigned>(adapter.type), address, description, verdict);
    }
}

void trace_chosen_type(std::uint32_t type)
{
    record_filtered_type(type);
    if (!diagnostic_shown(TRACE_FILTERED_TYPE)) {
        return;
    }
    // Any type other than the two named, not only 0, is shown with this text.
    const char* name = "none, no eligible Ethernet or wireless adapter";
    if (type == ADAPTER_TYPE_ETHERNET) {
        name = "6 (Ethernet)";
    } else if (type == ADAPTER_TYPE_WIRELESS) {
        name = "71 (wireless)";
    }
    report_diagnostic(TRACE_FILTERED_TYPE, "trace %d: filtered source: chosen type %s", TRACE_FILTERED_TYPE, name);
}

void trace_text(int code, const char* text)
{
    if (diagnostic_shown(code)) {
        report_diagnostic(code, "trace %d: %s", code, text);
    }
}

namespace {

// " \"name\"" when there is a name, "" otherwise, into out (NAME_SIZE + 3 bytes).
void quoted_name(const char* name, char* out, std::size_t size)
{
    out[0] = '\0';
    if (name == nullptr || name[0] == '\0') {
        return;
    }
    char printable[NAME_SIZE];
    printable_text(name, printable, sizeof printable);
    std::snprintf(out, size, " \"%s\"", printable);
}

}  // namespace

void trace_disk(int code, const char* before, const char* name, const char* verdict, std::uint32_t error)
{
    if (!diagnostic_shown(code)) {
        return;
    }
    // Sized like name in trace_adapter: a space, two quotes and a name of up to 95 characters fit
    // with the terminator.
    char quoted[NAME_SIZE + 4];
    quoted_name(name, quoted, sizeof quoted);
    if (error != 0) {
        report_diagnostic(code, "trace %d: host source: %sdisk 0%s %s (error %u)", code, before, quoted, verdict,
                          static_cast<unsigned>(error));
    } else {
        report_diagnostic(code, "trace %d: host source: %sdisk 0%s %s", code, before, quoted, verdict);
    }
}

void trace_serial(const char* name, const char* model, const char* serial)
{
    if (!diagnostic_shown(TRACE_DISK_SERIAL)) {
        return;
    }
    char quoted[NAME_SIZE + 4];
    quoted_name(name, quoted, sizeof quoted);
    // The ", model \"...\"" wrapper adds 11 characters to a model of up to 95, within the 16
    // spare.
    char model_part[NAME_SIZE + 16] = "";
    if (model != nullptr && model[0] != '\0') {
        char printable_model[NAME_SIZE];
        printable_text(model, printable_model, sizeof printable_model);
        std::snprintf(model_part, sizeof model_part, ", model \"%s\"", printable_model);
    }
    // A comma only when something stands between "disk 0" and the serial number. For example: disk
    // 0 "X", serial number "S", but disk 0 serial number "S".
    const char* comma = quoted[0] != '\0' || model_part[0] != '\0' ? "," : "";
    char printable[SERIAL_SIZE];
    printable_text(serial, printable, sizeof printable);
    report_diagnostic(TRACE_DISK_SERIAL, "trace %d: host source: disk 0%s%s%s serial number \"%s\"",
                      TRACE_DISK_SERIAL, quoted, model_part, comma, printable);
}
