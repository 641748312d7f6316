#pragma once
// What one computation read and decided, in fields rather than prose: the report's raw material.
// The identity sources tell the trace at each decision (identity/trace.h); while a record is
// open the trace fills it too, whatever the diagnostic level, so the report and the level-3
// trace can never tell two stories.

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

constexpr std::size_t RECORD_MAX_ADAPTERS = 64;
constexpr std::size_t RECORD_MAX_FAILURES = 16;
constexpr std::size_t RECORD_TEXT_SIZE = 128;
constexpr std::size_t RECORD_SERIAL_SIZE = 128;
// The most addresses the adapter source can take (its list's 42 entries less the user's and the
// processor's), and the most characters of the serial number the host source takes.
constexpr std::size_t RECORD_MAX_TAKEN = 40;
constexpr std::size_t RECORD_ENTRY_SIZE = 12;

// The verdict on one adapter, as the sources give it; its stable code is verdict_code().
enum class AdapterVerdict : std::uint8_t {
    taken,            // the adapter source took its address
    chosen,           // the filtered source chose it
    short_address,    // an address shorter than 6 bytes
    other_type,       // neither Ethernet nor wireless
    duplicate,        // its address is listed already
    list_full,        // the adapter source's list was full
    not_chosen_type,  // the filtered source looked for the other type
    keyword,          // the description names an excluded kind of device
};
const char* verdict_code(AdapterVerdict verdict);
// The text the level-3 trace gives it with, and the verdict of such a text.
const char* verdict_text(AdapterVerdict verdict);
AdapterVerdict verdict_of_text(const char* text);

enum class RecordedSource : std::uint8_t { adapters, filtered };

struct AdapterRecord {
    RecordedSource source;
    AdapterVerdict verdict;
    std::uint32_t type;
    std::uint8_t address[8];
    std::uint32_t address_length;
    AddressKind address_kind;
    char name[RECORD_TEXT_SIZE];         // printable ASCII; empty when the system gives none
    char description[RECORD_TEXT_SIZE];  // printable ASCII
    char keyword[16];                    // the excluded keyword found, for AdapterVerdict::keyword
};

struct DiskRecord {
    bool asked;                   // the host source asked for disk 0
    bool opened;
    std::uint32_t error;          // the system's error when it could not be opened or queried
    char name[RECORD_TEXT_SIZE];  // the system's name for it ("sda", "\\\\.\\PhysicalDrive0")
    DiskDescription description;
    bool queried;                       // the storage query answered
    bool has_serial;
    char serial[RECORD_SERIAL_SIZE];    // printable ASCII, as the answer gave it
    char model[RECORD_TEXT_SIZE];
    // The serial's last characters as the host source took them into its list, byte for byte
    // (a receipt's disk): entry_length 0 when it took none.
    std::uint8_t entry[RECORD_ENTRY_SIZE];
    std::size_t entry_length;
};

struct FailureRecord {
    int code;
    char text[RECORD_TEXT_SIZE * 2];
};

struct ComputationRecord {
    AdapterRecord adapters[RECORD_MAX_ADAPTERS];
    std::size_t adapter_count;
    std::size_t adapters_left_out;  // beyond RECORD_MAX_ADAPTERS
    std::uint32_t filtered_type;    // the type the filtered source looked for; 0: none
    bool filtered_asked;
    DiskRecord disk;
    FailureRecord failures[RECORD_MAX_FAILURES];
    std::size_t failure_count;
    // Every address the adapter source took, in its order, whatever the list above could hold:
    // the first six bytes, which its entries fold (a receipt's adapters).
    std::uint8_t taken[RECORD_MAX_TAKEN][6];
    std::size_t taken_count;
    // The processor's value as the sources' processor entries folded it.
    bool processor_read;
    std::uint32_t processor_value;
};

// Opens record for the computation that follows (emptied first); null closes it.
void open_record(ComputationRecord* record);
// Whether a record is open: the trace's decisions are then worth telling even below level 3.
bool recording();

// The hooks the trace calls.
void record_adapter(RecordedSource source, const AdapterView& adapter, AdapterVerdict verdict, const char* keyword);
void record_filtered_type(std::uint32_t type);
void record_disk_open(const char* name, bool opened, std::uint32_t error, DiskHandle disk);
void record_disk_answer(bool queried, std::uint32_t error, const char* model, const char* serial);
void record_serial_entry(const char* entry);
void record_processor(std::uint32_t value);
// A failure line (a diagnostic of class 2) with its code.
void record_failure(int code, const char* line);
