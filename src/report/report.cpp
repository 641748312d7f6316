/*
 * Runs the identifier computation in host mode and in adapter mode, with a record open for each
 * (record_computation, gather_report), then adds processor, environment and network-interface
 * facts. assess_quality judges how stable each mode's identifier is, and write_report writes
 * everything as JSON or as plain lines into a fixed buffer. Both writers keep counting past a full
 * buffer and return the size needed with its terminator, so a caller can retry with that size. The
 * interface listing comes from the adapter mode's record, the disk from the host mode's.
 */
#include "report/report.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "diag/diagnostic.h"
#include "format/identifier.h"
#include "identity/trace.h"
#include "platform/processor.h"
#include "report/json_writer.h"

namespace {

// ---- Gathering --------------------------------------------------------------------------------

void record_line(void*, int code, const char* line)
{
    // Only failures (class 2) become records; other lines are ignored, and the context pointer is
    // unused.
    if (diagnostic_class(code) == 2) {
        record_failure(code, line);
    }
}

// ---- Quality ----------------------------------------------------------------------------------

struct ReasonText {
    const char* code;
    const char* text;
};
// Each quality code with its text. quality_reason_text looks codes up here, so a code used in
// assess_quality without an entry prints an empty text.
constexpr ReasonText REASONS[] = {
    {"source-failed", "a source the identifier needs could not be read; see the failures"},
    {"network-start-failed", "the network stack could not be started"},
    {"random-first-part", "no adapter backed by a device: the first part is random and changes on every run"},
    {"container-network-namespace",
     "a container with a network namespace of its own: its adapters are made anew with the container"},
    {"locally-administered-address",
     "the first part rests only on locally administered addresses, which software sets and may change"},
    {"current-address-only",
     "the first part rests only on current addresses where the hardware's permanent one is not known"},
    {"filtered-locally-administered-address",
     "the adapter mode's second part rests on a locally administered address"},
    {"placeholder-serial", "disk 0's serial number is a placeholder, which other machines share"},
    {"removable-disk", "disk 0's medium is removable"},
    {"usb-disk", "disk 0 is attached through USB and may be another disk at the next run"},
};

bool locally_administered(const AdapterRecord& adapter)
{
    // Bit 0x02 of the first byte is the IEEE locally administered bit. An empty address counts as
    // not locally administered.
    return adapter.address_length >= 1 && (adapter.address[0] & 0x02U) != 0;
}

// Serial numbers that makers leave in place of a real one.
bool placeholder_serial(const char* serial)
{
    constexpr const char* PLACEHOLDERS[] = {"to be filled by o.e.m.", "default string", "none", "not specified",
                                            "system serial number", "0123456789", "n/a", "unknown"};
    char lower[RECORD_SERIAL_SIZE];
    std::size_t length = 0;
    // Only ASCII letters are lowercased, and at most 127 characters are kept, so a longer serial
    // is compared by its first 127.
    for (; serial[length] != '\0' && length + 1 < sizeof lower; ++length) {
        const char c = serial[length];
        lower[length] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    lower[length] = '\0';
    for (const char* placeholder : PLACEHOLDERS) {
        if (std::strcmp(lower, placeholder) == 0) {
            return true;
        }
    }
    // One character over and over ("0000000000", "FFFFFFFF", "          ").
    bool repeated = length > 0;
    // An empty serial is no placeholder, because repeated starts false. A one-character serial
    // counts as repeated, since the loop never runs. "aaaa" is a placeholder; "aaab" is not.
    for (std::size_t i = 1; i < length && repeated; ++i) {
        repeated = lower[i] == lower[0];
    }
    return repeated;
}

void add_reason(Quality* quality, const char* code)
{
    // Reasons beyond MAX_QUALITY_REASONS are dropped silently.
    if (quality->reason_count < MAX_QUALITY_REASONS) {
        quality->reasons[quality->reason_count++] = code;
    }
}

// Whether every address that a source took is of one kind, and there was at least one.
template <typename Test>
bool all_taken(const ComputationRecord& record, RecordedSource source, AdapterVerdict verdict, Test test)
{
    bool any = false;
    for (std::size_t i = 0; i < record.adapter_count; ++i) {
        const AdapterRecord& adapter = record.adapters[i];
        if (adapter.source == source && adapter.verdict == verdict) {
            any = true;
            if (!test(adapter)) {
                return false;
            }
        }
    }
    // Returns false when the source took nothing, so an empty record never triggers a reason about
    // all of its addresses.
    return any;
}

// ---- Texts of the report ----------------------------------------------------------------------

const char* status_code(const ModeReport& mode)
{
    // Not started is the case assess_quality reports as network-start-failed. Started with no
    // identifier is unavailable.
    if (!mode.started) {
        return "system-error";
    }
    if (!mode.has_identifier) {
        return "unavailable";
    }
    return (mode.outcome.flags & FLAG_RANDOM_FIRST) != 0 ? "random" : "ok";
}

const char* first_part(const ModeReport& mode)
{
    // Null when there is no identifier; the JSON writes it as null and the text as "-".
    if (!mode.has_identifier) {
        return nullptr;
    }
    return (mode.outcome.flags & FLAG_RANDOM_FIRST) != 0 ? "random" : "adapters";
}

const char* second_part(const ModeReport& mode)
{
    if (!mode.has_identifier) {
        return nullptr;
    }
    return (mode.outcome.flags & FLAG_SECOND_FILTERED) != 0 ? "filtered" : "host";
}

const char* kind_of(std::uint32_t type)
{
    return type == ADAPTER_TYPE_ETHERNET ? "ethernet" : type == ADAPTER_TYPE_WIRELESS ? "wireless" : "other";
}

const char* address_kind_code(AddressKind kind)
{
    return kind == AddressKind::permanent ? "permanent" : kind == AddressKind::current ? "current" : "unknown";
}

const char* answer_code(Answer answer)
{
    return answer == Answer::yes ? "yes" : answer == Answer::no ? "no" : "unknown";
}

const char* topic_code(EnvironmentTopic topic)
{
    constexpr const char* TOPICS[] = {"virtual-machine", "cloud", "container", "network-namespace",
                                      "wsl", "emulation", "generation-counter"};
    const auto index = static_cast<std::size_t>(topic);
    // Topics are looked up by the enum's value, so the array's order must follow the enum. Any
    // index past the end reads "unknown".
    return index < sizeof TOPICS / sizeof TOPICS[0] ? TOPICS[index] : "unknown";
}

// An address as "00:16:41:...:8d:ff" (masked: the maker's three bytes and the last two) or whole.
void format_address(const AdapterRecord& adapter, bool full, char* out, std::size_t size)
{
    // At most the 8 stored bytes are printed, whatever length the system reported.
    const std::size_t count = adapter.address_length < sizeof adapter.address ? adapter.address_length
                                                                               : sizeof adapter.address;
    std::size_t used = 0;
    out[0] = '\0';
    // Each piece is at most four characters (":xx" or ":..."), so used + 4 < size leaves room for
    // it and its terminator.
    for (std::size_t i = 0; i < count && used + 4 < size; ++i) {
        // Masking hides bytes 3 through count - 3 and prints ":..." once in their place: aa bb cc
        // dd ee ff gives "aa:bb:cc:...:ee:ff". With five bytes or fewer nothing is hidden, since i
        // + 2 < count already fails at i = 3.
        const bool hidden = !full && i >= 3 && i + 2 < count;
        if (hidden) {
            if (i == 3) {
                used += static_cast<std::size_t>(std::snprintf(out + used, size - used, ":..."));
            }
            continue;
        }
        used += static_cast<std::size_t>(std::snprintf(out + used, size - used, i == 0 ? "%02x" : ":%02x",
                                                        static_cast<unsigned>(adapter.address[i])));
    }
}

// The serial's last characters shown when masked.
constexpr std::size_t SERIAL_SHOWN = 4;

const char* serial_end(const char* serial)
{
    const std::size_t length = std::strlen(serial);
    // A serial of four characters or fewer is shown whole even when masked.
    return length > SERIAL_SHOWN ? serial + (length - SERIAL_SHOWN) : serial;
}

// The filtered source's record of the adapter that the adapter source recorded as adapter.
const AdapterRecord* filtered_record_of(const ComputationRecord& record, const AdapterRecord& adapter)
{
    for (std::size_t i = 0; i < record.adapter_count; ++i) {
        const AdapterRecord& other = record.adapters[i];
        // The filtered entry counts as the same adapter when name, type, length and all eight
        // stored address bytes agree. With no match the result is null.
        if (other.source == RecordedSource::filtered && std::strcmp(other.name, adapter.name) == 0 &&
            other.type == adapter.type && other.address_length == adapter.address_length &&
            std::memcmp(other.address, adapter.address, sizeof other.address) == 0) {
            return &other;
        }
    }
    return nullptr;
}

// ---- JSON -------------------------------------------------------------------------------------

void json_verdict(JsonWriter* json, const AdapterRecord* adapter)
{
    if (adapter == nullptr) {
        json_null(json);
        return;
    }
    json_object(json);
    json_member(json, "verdict", verdict_code(adapter->verdict));
    json_member(json, "text", verdict_text(adapter->verdict));
    // The keyword member is written only for the keyword verdict.
    if (adapter->verdict == AdapterVerdict::keyword) {
        json_member(json, "keyword", adapter->keyword);
    }
    json_end_object(json);
}

void json_source(JsonWriter* json, const char* key, const SourceOutcome& source)
{
    json_key(json, key);
    json_object(json);
    json_member_bool(json, "read", source.read);
    json_member_bool(json, "available", source.available);
    json_member(json, "diagnostic", static_cast<long long>(source.diagnostic));
    json_member(json, "system_error", static_cast<long long>(source.system_error));
    json_end_object(json);
}

void json_nullable(JsonWriter* json, const char* key, const char* text)
{
    json_key(json, key);
    if (text != nullptr) {
        json_string(json, text);
    } else {
        json_null(json);
    }
}

void json_mode(JsonWriter* json, const char* key, const ModeReport& mode, const ReportInputs& inputs)
{
    json_key(json, key);
    json_object(json);
    json_member(json, "status", status_code(mode));
    json_nullable(json, "identifier", mode.has_identifier ? mode.identifier : nullptr);
    json_member(json, "flags", static_cast<long long>(mode.outcome.flags));
    json_nullable(json, "first_part", first_part(mode));
    json_nullable(json, "second_part", second_part(mode));
    json_member(json, "network_error", static_cast<long long>(mode.network_error));
    json_key(json, "sources");
    json_object(json);
    json_source(json, "adapters", mode.outcome.adapters);
    json_source(json, "filtered", mode.outcome.filtered);
    json_source(json, "host", mode.outcome.host);
    json_source(json, "random", mode.outcome.random);
    json_end_object(json);
    json_key(json, "failures");
    json_array(json);
    for (std::size_t i = 0; i < mode.record.failure_count; ++i) {
        json_object(json);
        json_member(json, "code", static_cast<long long>(mode.record.failures[i].code));
        json_member(json, "text", mode.record.failures[i].text);
        json_end_object(json);
    }
    json_end_array(json);
    // Quality is judged anew for each mode, from that mode's own record and the shared
    // environment.
    const Quality quality = assess_quality(mode, inputs);
    json_key(json, "quality");
    json_object(json);
    json_member(json, "verdict", quality.verdict);
    json_key(json, "reasons");
    json_array(json);
    for (std::size_t i = 0; i < quality.reason_count; ++i) {
        json_object(json);
        json_member(json, "code", quality.reasons[i]);
        json_member(json, "text", quality_reason_text(quality.reasons[i]));
        json_end_object(json);
    }
    json_end_array(json);
    json_end_object(json);
    json_end_object(json);
}

void json_interfaces(JsonWriter* json, const ComputationRecord& record, bool full)
{
    json_key(json, "interfaces");
    json_array(json);
    for (std::size_t i = 0; i < record.adapter_count; ++i) {
        const AdapterRecord& adapter = record.adapters[i];
        // Only the adapter source's entries are listed. Each is paired with the filtered source's
        // entry for the same adapter, or with null.
        if (adapter.source != RecordedSource::adapters) {
            continue;
        }
        char address[64];
        format_address(adapter, full, address, sizeof address);
        json_object(json);
        json_member(json, "name", adapter.name);
        json_member(json, "kind", kind_of(adapter.type));
        json_member(json, "type", static_cast<long long>(adapter.type));
        json_member(json, "device", adapter.description);
        json_member(json, "address", address);
        json_member(json, "address_length", static_cast<long long>(adapter.address_length));
        json_member(json, "address_kind", address_kind_code(adapter.address_kind));
        json_member_bool(json, "locally_administered", locally_administered(adapter));
        json_key(json, "adapter_source");
        json_verdict(json, &adapter);
        json_key(json, "filtered_source");
        json_verdict(json, filtered_record_of(record, adapter));
        json_end_object(json);
    }
    json_end_array(json);
    json_member(json, "interfaces_left_out", static_cast<long long>(record.adapters_left_out));
}

// Whether a source saw the interface named name: the adapter source sees every adapter.
bool seen_by_a_source(const ComputationRecord& record, const char* name)
{
    for (std::size_t i = 0; i < record.adapter_count; ++i) {
        // Only adapter-source entries are searched, since that source sees every adapter. Names
        // are compared exactly.
        if (record.adapters[i].source == RecordedSource::adapters && std::strcmp(record.adapters[i].name, name) == 0) {
            return true;
        }
    }
    return false;
}

constexpr char NOT_AN_ADAPTER[] = "not-an-adapter";
constexpr char NOT_AN_ADAPTER_TEXT[] =
    "the system does not count it as a network adapter (no device behind it: loopback, bridge, veth, tunnel, VPN; "
    "or another interface stands for its port), so no identifier rests on it";

void json_other_interfaces(JsonWriter* json, const ReportInputs& inputs)
{
    json_key(json, "other_interfaces");
    // Null, rather than an empty array, separates a failed listing from a machine with no other
    // interfaces.
    if (!inputs.interfaces_listed) {
        json_null(json);
        return;
    }
    json_array(json);
    for (std::size_t i = 0; i < inputs.interface_count; ++i) {
        if (seen_by_a_source(inputs.adapter.record, inputs.interfaces[i].name)) {
            continue;
        }
        json_object(json);
        json_member(json, "name", inputs.interfaces[i].name);
        json_member(json, "type", static_cast<long long>(inputs.interfaces[i].type));
        json_member(json, "reason", NOT_AN_ADAPTER);
        json_member(json, "text", NOT_AN_ADAPTER_TEXT);
        json_end_object(json);
    }
    json_end_array(json);
}

void json_disk(JsonWriter* json, const DiskRecord& disk, bool full)
{
    json_key(json, "disk");
    json_object(json);
    json_member_bool(json, "asked", disk.asked);
    json_member_bool(json, "opened", disk.opened);
    json_member(json, "name", disk.name);
    // The description is filled only when the disk opened, so its fields are read only in that
    // case.
    json_member(json, "bus", disk.opened ? disk.description.bus : "unknown");
    json_key(json, "removable");
    // removable is 1, 0, or negative for unknown. An unknown value and an unopened disk both give
    // null.
    if (disk.opened && disk.description.removable >= 0) {
        json_bool(json, disk.description.removable == 1);
    } else {
        json_null(json);
    }
    json_member(json, "reason", disk.opened ? disk.description.reason : "");
    json_member(json, "model", disk.model);
    json_member_bool(json, "serial_found", disk.has_serial);
    json_key(json, "serial");
    if (disk.has_serial) {
        json_object(json);
        json_member(json, "length", static_cast<long long>(std::strlen(disk.serial)));
        // Masked output names the member "ends" and gives only the last four characters. The
        // length member always counts the whole serial.
        json_member(json, full ? "value" : "ends", full ? disk.serial : serial_end(disk.serial));
        json_member_bool(json, "placeholder", placeholder_serial(disk.serial));
        json_end_object(json);
    } else {
        json_null(json);
    }
    json_member(json, "system_error", static_cast<long long>(disk.error));
    json_end_object(json);
}

void json_processor(JsonWriter* json, const ReportInputs& inputs)
{
    json_key(json, "processor");
    json_object(json);
    json_member(json, "architecture", inputs.processor_facts.architecture);
    json_member(json, "vendor", inputs.processor_facts.vendor);
    json_member(json, "source", inputs.processor_facts.source);
    char value[16];
    std::snprintf(value, sizeof value, "0x%08x", static_cast<unsigned>(inputs.processor.value));
    // The identification is null when reading it failed.
    json_nullable(json, "identification", inputs.processor_error == 0 ? value : nullptr);
    json_member(json, "system_error", static_cast<long long>(inputs.processor_error));
    json_end_object(json);
}

void json_answer(JsonWriter* json, const char* key, Answer answer, const char* kind_key, const char* kind)
{
    json_key(json, key);
    json_object(json);
    json_member(json, "answer", answer_code(answer));
    if (kind_key != nullptr) {
        json_member(json, kind_key, kind);
    }
    json_end_object(json);
}

void json_environment(JsonWriter* json, const EnvironmentFacts& facts)
{
    json_key(json, "environment");
    json_object(json);
    json_answer(json, "virtual_machine", facts.virtual_machine, "hypervisor", facts.hypervisor);
    json_member(json, "cloud", facts.cloud);
    json_answer(json, "container", facts.container, "kind", facts.container_kind);
    json_answer(json, "own_network_namespace", facts.own_network_namespace, nullptr, nullptr);
    json_answer(json, "wsl", facts.wsl, nullptr, nullptr);
    json_answer(json, "emulation", facts.emulated, "kind", facts.emulation);
    json_answer(json, "generation_counter", facts.generation_counter, "source", facts.generation_source);
    json_key(json, "evidence");
    json_array(json);
    // Also bounded by MAX_EVIDENCE, so a count larger than the array is never read past its end.
    for (std::size_t i = 0; i < facts.evidence_count && i < MAX_EVIDENCE; ++i) {
        json_object(json);
        json_member(json, "topic", topic_code(facts.evidence[i].topic));
        json_member(json, "source", facts.evidence[i].source);
        json_member(json, "shown", facts.evidence[i].shown);
        json_end_object(json);
    }
    json_end_array(json);
    json_end_object(json);
}

std::size_t write_json(const ReportInputs& inputs, bool full, char* out, std::size_t size)
{
    JsonWriter json;
    json_begin(&json, out, size);
    json_object(&json);
    json_member(&json, "schema", REPORT_SCHEMA);
    json_member(&json, "values", full ? "full" : "masked");
    json_key(&json, "identifiers");
    json_object(&json);
    // Host mode is written first and adapter mode second. The interface list below comes from the
    // adapter mode's record, the disk from the host mode's.
    json_mode(&json, "host", inputs.host, inputs);
    json_mode(&json, "adapter", inputs.adapter, inputs);
    json_end_object(&json);
    json_interfaces(&json, inputs.adapter.record, full);
    json_other_interfaces(&json, inputs);
    json_disk(&json, inputs.host.record.disk, full);
    json_processor(&json, inputs);
    json_environment(&json, inputs.environment);
    json_end_object(&json);
    // used leaves out the terminator and the result includes it, so the text is whole when the
    // result is at most size.
    return json.used + 1;
}

// ---- Text -------------------------------------------------------------------------------------

struct TextWriter {
    char* out;
    std::size_t size;
    std::size_t used;
};

void line(TextWriter* text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void line(TextWriter* text, const char* format, ...)
{
    char piece[512];
    va_list arguments;
    va_start(arguments, format);
    // Each line is first formatted into 512 bytes; a longer line is cut to 511 characters.
    const int written = std::vsnprintf(piece, sizeof piece, format, arguments);
    va_end(arguments);
    if (written < 0) {
        return;
    }
    const std::size_t length = static_cast<std::size_t>(written) < sizeof piece ? static_cast<std::size_t>(written)
                                                                                 : sizeof piece - 1;
    // A line goes in only whole, with its newline and a terminator. A line that misses still
    // advances used, which leaves used at least size. No later line can then fit, so the buffer
    // never shows a gap.
    if (text->used + length + 2 <= text->size) {
        std::memcpy(text->out + text->used, piece, length);
        text->out[text->used + length] = '\n';
        text->out[text->used + length + 1] = '\0';
    }
    text->used += length + 1;
}

void text_mode(TextWriter* text, const char* title, const ModeReport& mode, const ReportInputs& inputs)
{
    const Quality quality = assess_quality(mode, inputs);
    line(text, "%s: %s", title, mode.has_identifier ? mode.identifier : "no identifier");
    line(text, "  status %s, first part from %s, second part from %s; quality: %s", status_code(mode),
         first_part(mode) != nullptr ? first_part(mode) : "-", second_part(mode) != nullptr ? second_part(mode) : "-",
         quality.verdict);
    for (std::size_t i = 0; i < quality.reason_count; ++i) {
        line(text, "  - %s (%s)", quality_reason_text(quality.reasons[i]), quality.reasons[i]);
    }
    for (std::size_t i = 0; i < mode.record.failure_count; ++i) {
        line(text, "  failure %d: %s", mode.record.failures[i].code, mode.record.failures[i].text);
    }
}

// A verdict as the text says it, with the keyword that excluded the adapter.
void describe_verdict(const AdapterRecord* adapter, char* out, std::size_t size)
{
    // Null means the filtered source made no entry for this adapter.
    if (adapter == nullptr) {
        std::snprintf(out, size, "not examined");
    } else if (adapter->verdict == AdapterVerdict::keyword) {
        std::snprintf(out, size, "%s %s", verdict_text(adapter->verdict), adapter->keyword);
    } else {
        std::snprintf(out, size, "%s", verdict_text(adapter->verdict));
    }
}

std::size_t write_text(const ReportInputs& inputs, bool full, char* out, std::size_t size)
{
    TextWriter text{out, size, 0};
    // The buffer is terminated up front, so one too small for the first line still holds an empty
    // string.
    if (size > 0) {
        out[0] = '\0';
    }
    line(&text, "tarnquist report (%s), values %s", REPORT_SCHEMA, full ? "shown whole" : "masked");
    line(&text, "%s", "");
    text_mode(&text, "Host mode", inputs.host, inputs);
    text_mode(&text, "Adapter mode", inputs.adapter, inputs);
    line(&text, "%s", "");
    line(&text, "Network interfaces:");
    const ComputationRecord& record = inputs.adapter.record;
    for (std::size_t i = 0; i < record.adapter_count; ++i) {
        const AdapterRecord& adapter = record.adapters[i];
        if (adapter.source != RecordedSource::adapters) {
            continue;
        }
        char address[64];
        format_address(adapter, full, address, sizeof address);
        const AdapterRecord* filtered = filtered_record_of(record, adapter);
        line(&text, "  %s: %s, %s (%s%s), \"%s\"", adapter.name[0] != '\0' ? adapter.name : "(no name)",
             kind_of(adapter.type), address[0] != '\0' ? address : "no address", address_kind_code(adapter.address_kind),
             locally_administered(adapter) ? ", locally administered" : "", adapter.description);
        char adapter_verdict[64];
        char filtered_verdict[64];
        describe_verdict(&adapter, adapter_verdict, sizeof adapter_verdict);
        describe_verdict(filtered, filtered_verdict, sizeof filtered_verdict);
        line(&text, "    adapter source: %s; filtered source: %s", adapter_verdict, filtered_verdict);
    }
    // adapter_count counts the entries of both sources, so this note appears only when neither
    // source recorded any.
    if (record.adapter_count == 0) {
        line(&text, "  no network adapter");
    }
    if (!inputs.interfaces_listed) {
        line(&text, "  (the other interfaces could not be listed)");
    }
    // Each listed interface that the adapter source did not record is shown as not an adapter.
    for (std::size_t i = 0; i < inputs.interface_count; ++i) {
        if (!seen_by_a_source(record, inputs.interfaces[i].name)) {
            line(&text, "  %s: type %lu, not an adapter (%s)", inputs.interfaces[i].name,
                 static_cast<unsigned long>(inputs.interfaces[i].type), NOT_AN_ADAPTER);
        }
    }
    const DiskRecord& disk = inputs.host.record.disk;
    line(&text, "%s", "");
    if (disk.opened) {
        line(&text, "Disk 0: %s, bus %s, %s, %s", disk.name, disk.description.bus,
             disk.description.removable == 1 ? "removable" : disk.description.removable == 0 ? "not removable"
                                                                                              : "removable or not unknown",
             disk.description.reason);
        if (disk.has_serial) {
            line(&text, "  serial number: %lu characters, %s \"%s\"%s",
                 static_cast<unsigned long>(std::strlen(disk.serial)),
                 full ? "whole" : "ending", full ? disk.serial : serial_end(disk.serial),
                 placeholder_serial(disk.serial) ? " (a placeholder)" : "");
        } else {
            line(&text, "  no serial number");
        }
    } else {
        line(&text, "Disk 0: not opened%s", disk.error != 0 ? ", the disks could not be read" : "");
    }
    line(&text, "Processor: %s %s, identification 0x%08x (%s)", inputs.processor_facts.architecture,
         inputs.processor_facts.vendor, static_cast<unsigned>(inputs.processor.value), inputs.processor_facts.source);
    const EnvironmentFacts& environment = inputs.environment;
    line(&text, "%s", "");
    // The parentheses and the comma appear only around a non-empty hypervisor, container kind or
    // emulation text. An empty cloud prints "none".
    line(&text, "Environment: virtual machine %s%s%s%s, cloud %s, container %s%s%s, own network namespace %s, "
                "WSL %s, emulation %s%s%s%s",
         answer_code(environment.virtual_machine), environment.hypervisor[0] != '\0' ? " (" : "",
         environment.hypervisor, environment.hypervisor[0] != '\0' ? ")" : "",
         environment.cloud[0] != '\0' ? environment.cloud : "none", answer_code(environment.container),
         environment.container_kind[0] != '\0' ? ", " : "", environment.container_kind,
         answer_code(environment.own_network_namespace), answer_code(environment.wsl),
         answer_code(environment.emulated), environment.emulation[0] != '\0' ? " (" : "", environment.emulation,
         environment.emulation[0] != '\0' ? ")" : "");
    for (std::size_t i = 0; i < environment.evidence_count && i < MAX_EVIDENCE; ++i) {
        line(&text, "  %s: %s: %s", topic_code(environment.evidence[i].topic), environment.evidence[i].source,
             environment.evidence[i].shown);
    }
    // As for JSON: used plus the terminator.
    return text.used + 1;
}

}  // namespace

void record_computation(std::int32_t mode, bool read_disk, ModeReport* report)
{
    // The record must be open before compute_identifier so the trace's hooks fill report->record.
    // It is closed right after, so no later computation's hooks write into it.
    open_record(&report->record);
    ComputeResult result;
    // Level 1 shows the failures (class 2) and formats no trace line: the record has the trace.
    ComputeRequest request{mode, 1, record_line, nullptr};
    request.read_disk = read_disk;
    compute_identifier(request, &result);
    open_record(nullptr);
    report->started = result.started;
    report->network_error = result.network_error;
    report->outcome = result.outcome;
    report->has_identifier = result.identifier != nullptr;
    // The identifier is copied only when one was formed, with one trailing newline dropped;
    // otherwise it stays empty.
    report->identifier[0] = '\0';
    if (result.identifier != nullptr) {
        std::snprintf(report->identifier, sizeof report->identifier, "%s", result.identifier);
        const std::size_t length = std::strlen(report->identifier);
        if (length > 0 && report->identifier[length - 1] == '\n') {
            report->identifier[length - 1] = '\0';
        }
    }
}

void gather_report(ReportInputs* inputs)
{
    // Both modes are computed with read_disk false, and each fills its own record.
    record_computation(MODE_HOST, false, &inputs->host);
    record_computation(MODE_ADAPTERS, false, &inputs->adapter);
    inputs->processor = ProcessorIdentification{};
    inputs->processor_error = processor_identification(&inputs->processor);
    platform_processor_facts(&inputs->processor_facts);
    inputs->environment = EnvironmentFacts{};
    platform_environment(&inputs->environment);
    inputs->interfaces_listed = platform_network_interfaces(inputs->interfaces, RECORD_MAX_ADAPTERS, &inputs->interface_count);
    // The count is clamped to the array's capacity, so the loops over interfaces never go past
    // RECORD_MAX_ADAPTERS entries.
    if (inputs->interface_count > RECORD_MAX_ADAPTERS) {
        inputs->interface_count = RECORD_MAX_ADAPTERS;
    }
}

Quality assess_quality(const ModeReport& mode, const ReportInputs& inputs)
{
    Quality quality{"stable", {}, 0};
    // When not started or when no identifier was formed, the verdict is unavailable with one
    // reason saying which, and nothing else is judged.
    if (!mode.started || !mode.has_identifier) {
        quality.verdict = "unavailable";
        add_reason(&quality, mode.started ? "source-failed" : "network-start-failed");
        return quality;
    }
    const EnvironmentFacts& environment = inputs.environment;
    if ((mode.outcome.flags & FLAG_RANDOM_FIRST) != 0) {
        add_reason(&quality, "random-first-part");
    }
    if (environment.container == Answer::yes && environment.own_network_namespace == Answer::yes) {
        add_reason(&quality, "container-network-namespace");
    }
    // Ephemeral reasons end the judgement, so the weaker reasons below are never added to them.
    if (quality.reason_count > 0) {
        quality.verdict = "ephemeral";
        return quality;
    }
    const ComputationRecord& record = mode.record;
    // When every taken address is locally administered, only that reason is given and the
    // current-address check is skipped. Two taken addresses, both with bit 0x02 set, give
    // locally-administered-address alone.
    if (all_taken(record, RecordedSource::adapters, AdapterVerdict::taken, locally_administered)) {
        add_reason(&quality, "locally-administered-address");
    } else if (all_taken(record, RecordedSource::adapters, AdapterVerdict::taken,
                         [](const AdapterRecord& adapter) { return adapter.address_kind == AddressKind::current; })) {
        add_reason(&quality, "current-address-only");
    }
    // This applies only when the second part came from the filtered source.
    if ((mode.outcome.flags & FLAG_SECOND_FILTERED) != 0 &&
        all_taken(record, RecordedSource::filtered, AdapterVerdict::chosen, locally_administered)) {
        add_reason(&quality, "filtered-locally-administered-address");
    }
    // Disk reasons apply only when the second part came from the host source and the disk opened.
    // Several can be added together: a removable USB disk gives both removable-disk and usb-disk.
    if ((mode.outcome.flags & FLAG_SECOND_HOST) != 0 && record.disk.opened) {
        if (record.disk.has_serial && placeholder_serial(record.disk.serial)) {
            add_reason(&quality, "placeholder-serial");
        }
        if (record.disk.description.removable == 1) {
            add_reason(&quality, "removable-disk");
        }
        if (std::strcmp(record.disk.description.bus, "usb") == 0) {
            add_reason(&quality, "usb-disk");
        }
    }
    // Any reason from this stage makes the verdict weak; with none it stays stable.
    if (quality.reason_count > 0) {
        quality.verdict = "weak";
    }
    return quality;
}

const char* quality_reason_text(const char* code)
{
    for (const ReasonText& reason : REASONS) {
        if (std::strcmp(reason.code, code) == 0) {
            return reason.text;
        }
    }
    // An unknown code gives an empty text.
    return "";
}

std::size_t write_report(const ReportInputs& inputs, unsigned flags, char* out, std::size_t size)
{
    const bool full = (flags & REPORT_FULL_VALUES) != 0;
    // JSON unless REPORT_TEXT is set. REPORT_FULL_VALUES turns off the masking of addresses and of
    // the serial number.
    return (flags & REPORT_TEXT) != 0 ? write_text(inputs, full, out, size) : write_json(inputs, full, out, size);
}
