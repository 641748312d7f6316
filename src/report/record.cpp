/*
 * Collects one computation's facts into the ComputationRecord that open_record installs as the
 * file-wide open pointer. The record_ hooks are called by the trace, and each does nothing while
 * no record is open. So open_record(record) must come before the computation and
 * open_record(nullptr) after it. A single table maps each AdapterVerdict to its stable code and
 * its trace text, in both directions.
 */
#include "report/record.h"

#include <cstdio>
#include <cstring>

#include "identity/trace.h"

namespace {

// The record the hooks fill; it is null between computations, which turns every hook into a no-op.
ComputationRecord* open = nullptr;

// Each verdict with its stable code and the text the level-3 trace says it with.
struct VerdictEntry {
    AdapterVerdict verdict;
    const char* code;
    const char* text;
};
constexpr VerdictEntry VERDICTS[] = {
    {AdapterVerdict::taken, "taken", TRACE_TAKEN},
    {AdapterVerdict::chosen, "chosen", TRACE_CHOSEN},
    {AdapterVerdict::short_address, "short-address", TRACE_SHORT_ADDRESS},
    {AdapterVerdict::other_type, "other-type", TRACE_OTHER_TYPE},
    {AdapterVerdict::duplicate, "duplicate", TRACE_DUPLICATE},
    {AdapterVerdict::list_full, "list-full", TRACE_LIST_FULL},
    {AdapterVerdict::not_chosen_type, "not-chosen-type", TRACE_NOT_CHOSEN_TYPE},
    {AdapterVerdict::keyword, "excluded-kind", TRACE_KEYWORD},
};

const VerdictEntry& verdict_entry(AdapterVerdict verdict)
{
    for (const VerdictEntry& entry : VERDICTS) {
        if (entry.verdict == verdict) {
            return entry;
        }
    }
    // A verdict missing from the table reads as VERDICTS[3], the other_type entry. This is the
    // same verdict verdict_of_text gives for an unknown text, so the two directions agree.
    return VERDICTS[3];
}

}  // namespace

const char* verdict_code(AdapterVerdict verdict) { return verdict_entry(verdict).code; }

const char* verdict_text(AdapterVerdict verdict) { return verdict_entry(verdict).text; }

AdapterVerdict verdict_of_text(const char* text)
{
    for (const VerdictEntry& entry : VERDICTS) {
        if (std::strcmp(entry.text, text) == 0) {
            return entry.verdict;
        }
    }
    // A text matching no entry becomes other_type.
    return AdapterVerdict::other_type;
}

void open_record(ComputationRecord* record)
{
    if (record != nullptr) {
        *record = ComputationRecord{};
    }
    open = record;
}

bool recording() { return open != nullptr; }

void record_adapter(RecordedSource source, const AdapterView& adapter, AdapterVerdict verdict, const char* keyword)
{
    if (open == nullptr) {
        return;
    }
    // The taken list is filled before the full-list check below. That way the six-byte addresses a
    // receipt needs are kept even when the adapter list has overflowed; at most RECORD_MAX_TAKEN
    // of them are kept.
    if (source == RecordedSource::adapters && verdict == AdapterVerdict::taken &&
        open->taken_count < RECORD_MAX_TAKEN && adapter.address != nullptr) {
        std::memcpy(open->taken[open->taken_count++], adapter.address, sizeof open->taken[0]);
    }
    // Past the list's capacity an adapter is only counted, never stored.
    if (open->adapter_count == RECORD_MAX_ADAPTERS) {
        ++open->adapters_left_out;
        return;
    }
    AdapterRecord& entry = open->adapters[open->adapter_count++];
    entry.source = source;
    entry.verdict = verdict;
    entry.type = adapter.type;
    entry.address_length = adapter.address_length;
    if (adapter.address != nullptr) {
        std::memcpy(entry.address, adapter.address, sizeof entry.address);
    }
    entry.address_kind = adapter.address_kind;
    printable_wide_text(adapter.name, entry.name, sizeof entry.name);
    printable_wide_text(adapter.description, entry.description, sizeof entry.description);
    std::snprintf(entry.keyword, sizeof entry.keyword, "%s", keyword != nullptr ? keyword : "");
}

void record_filtered_type(std::uint32_t type)
{
    if (open != nullptr) {
        open->filtered_asked = true;
        open->filtered_type = type;
    }
}

void record_disk_open(const char* name, bool opened, std::uint32_t error, DiskHandle disk)
{
    if (open == nullptr) {
        return;
    }
    open->disk.asked = true;
    open->disk.opened = opened;
    open->disk.error = error;
    printable_text(name, open->disk.name, sizeof open->disk.name);
    if (opened) {
        platform_describe_disk(disk, &open->disk.description);
    }
}

void record_disk_answer(bool queried, std::uint32_t error, const char* model, const char* serial)
{
    if (open == nullptr) {
        return;
    }
    open->disk.queried = queried;
    // A zero error keeps the one record_disk_open stored, so a later answer does not wipe an
    // opening failure.
    if (error != 0) {
        open->disk.error = error;
    }
    open->disk.has_serial = serial != nullptr;
    printable_text(serial, open->disk.serial, sizeof open->disk.serial);
    printable_text(model, open->disk.model, sizeof open->disk.model);
}

void record_serial_entry(const char* entry)
{
    if (open == nullptr) {
        return;
    }
    const std::size_t length = std::strlen(entry);
    // At most RECORD_ENTRY_SIZE bytes are kept, with no terminator; entry_length says how many. A
    // 20-character entry keeps its first 12 bytes.
    open->disk.entry_length = length < RECORD_ENTRY_SIZE ? length : RECORD_ENTRY_SIZE;
    std::memcpy(open->disk.entry, entry, open->disk.entry_length);
}

void record_processor(std::uint32_t value)
{
    if (open != nullptr) {
        open->processor_read = true;
        open->processor_value = value;
    }
}

void record_failure(int code, const char* line)
{
    if (open == nullptr) {
        return;
    }
    // A failure's second line (the system's text for its error, indented by a tab) belongs to
    // the failure before it: one failure, told in one line.
    if (line[0] == '\t' && open->failure_count > 0 && open->failures[open->failure_count - 1].code == code) {
        FailureRecord& failure = open->failures[open->failure_count - 1];
        const std::size_t used = std::strlen(failure.text);
        // The append needs room for "; " and at least a terminator; otherwise the continuation is
        // dropped.
        if (used + 2 < sizeof failure.text) {
            failure.text[used] = ';';
            failure.text[used + 1] = ' ';
            printable_text(line + 1, failure.text + used + 2, sizeof failure.text - used - 2);
        }
        return;
    }
    // Failures beyond RECORD_MAX_FAILURES are dropped.
    if (open->failure_count == RECORD_MAX_FAILURES) {
        return;
    }
    FailureRecord& failure = open->failures[open->failure_count++];
    failure.code = code;
    printable_text(line, failure.text, sizeof failure.text);
}
