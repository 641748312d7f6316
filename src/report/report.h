#pragma once
// The report: both identifiers, what each source read and decided, the processor, the
// environment, and how much the identifiers can be trusted here. Gathered under the library's
// lock by one computation of each mode with a record open, then written as JSON (schema
// "tarnquist-report/1", docs/report.md) or as text for a person. Values that identify the
// machine (addresses, the serial number) are masked unless asked for whole.

#include <cstddef>
#include <cstdint>

#include "driver/driver.h"
#include "platform/environment.h"
#include "platform/platform.h"
#include "report/record.h"

constexpr char REPORT_SCHEMA[] = "tarnquist-report/1";

// The report's flags: the values whole, and text instead of JSON.
constexpr unsigned REPORT_FULL_VALUES = 1;
constexpr unsigned REPORT_TEXT = 2;

struct ModeReport {
    bool started;
    std::uint32_t network_error;
    bool has_identifier;
    char identifier[64];  // without its line end
    ComputerIdOutcome outcome;
    ComputationRecord record;
};

struct ReportInputs {
    ModeReport host;
    ModeReport adapter;
    std::uint32_t processor_error;
    ProcessorIdentification processor;
    ProcessorFacts processor_facts;
    EnvironmentFacts environment;
    // Every interface the system has, adapters or not: the report names those that no source saw.
    bool interfaces_listed;
    std::size_t interface_count;
    NetworkInterfaceName interfaces[RECORD_MAX_ADAPTERS];
};

// One computation of mode with its record open, lines at level 1 recorded as failures; with
// read_disk, disk 0 is read in adapter mode too (ComputeRequest). The caller holds the library's
// lock.
void record_computation(std::int32_t mode, bool read_disk, ModeReport* report);

// One computation of each mode, records open, lines at level 1 recorded as failures; then the
// processor and the environment. The caller holds the library's lock.
void gather_report(ReportInputs* inputs);

// The verdict on one mode's identifier and its reasons, as stable codes.
constexpr std::size_t MAX_QUALITY_REASONS = 8;
struct Quality {
    const char* verdict;  // "stable", "ephemeral", "weak", "unavailable"
    const char* reasons[MAX_QUALITY_REASONS];
    std::size_t reason_count;
};
Quality assess_quality(const ModeReport& mode, const ReportInputs& inputs);
// The text of a reason code.
const char* quality_reason_text(const char* code);

// Writes the report into out (size bytes). Returns the size it needs, terminator included: the
// text is whole when that is at most size.
std::size_t write_report(const ReportInputs& inputs, unsigned flags, char* out, std::size_t size);
