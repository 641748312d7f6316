#pragma once
// Trace lines: what the identity sources saw and what they decided, so that a user can tell why
// an identifier changed. Each line is a diagnostic of class 6, shown only at verbosity level 3;
// below that nothing is formatted at all. Tracing never changes a producer's course.
//
// Every line begins "trace <code>: <source>: ". A line about one adapter goes on with its type,
// its address and its description, then the verdict:
//   trace 6001: adapter source: "Ethernet", type 6, address 00:1a:2b:3c:4d:5e, "Intel(R) Ethernet": taken
// The adapter's name (the interface name, the friendly name) is left out when the system gives
// none.

#include <cstdint>

#include "platform/platform.h"

constexpr int TRACE_ADAPTER = 6001;            // adapter source: one adapter and its verdict
constexpr int TRACE_FILTERED_TYPE = 6002;      // filtered source: the type it looks for
constexpr int TRACE_FILTERED_ADAPTER = 6003;   // filtered source: one adapter it skipped
constexpr int TRACE_FILTERED_CHOICE = 6004;    // filtered source: the adapter chosen, or none
constexpr int TRACE_DISK_OPEN = 6005;          // host source: the first disk opened, or not
constexpr int TRACE_DISK_SERIAL = 6006;        // host source: the serial number, or why none

// Verdicts on an adapter.
constexpr char TRACE_TAKEN[] = "taken";
constexpr char TRACE_CHOSEN[] = "chosen";
constexpr char TRACE_SHORT_ADDRESS[] = "skipped, address shorter than 6 bytes";
constexpr char TRACE_OTHER_TYPE[] = "skipped, type neither Ethernet (6) nor wireless (71)";
constexpr char TRACE_DUPLICATE[] = "skipped, address already listed";
constexpr char TRACE_LIST_FULL[] = "skipped, list full";
constexpr char TRACE_NOT_CHOSEN_TYPE[] = "skipped, not the chosen type";
constexpr char TRACE_KEYWORD[] = "skipped, description contains";  // followed by the keyword

// Whether trace lines are shown at the current level.
bool tracing();

// One adapter and the verdict on it; keyword, when not null, is quoted after the verdict.
void trace_adapter(int code, const AdapterView& adapter, const char* verdict, const char* keyword = nullptr);

// The type that the filtered source looks for (0: none).
void trace_chosen_type(std::uint32_t type);

// A line of plain text after the code, such as "filtered source: no adapter chosen".
void trace_text(int code, const char* text);

// A line about disk 0: "host source: " before "disk 0", its name quoted when the platform gives
// one (name null or empty: none), then verdict and, when error is not 0, the error number.
void trace_disk(int code, const char* before, const char* name, const char* verdict, std::uint32_t error);

// The first disk's serial number as the storage answer gave it, after the disk's name and model
// where they are known (null or empty: not known).
void trace_serial(const char* name, const char* model, const char* serial);

// The printable form of texts that the system hands over: at most size - 1 characters, each
// outside printable ASCII replaced by '?', so a trace line stays one line of plain text, and
// each '"' written as \" so that a quoted text ends where its quote does.
void printable_wide_text(const wchar_t* text, char* out, std::size_t size);
void printable_text(const char* text, char* out, std::size_t size);

// An address as lower-case hexadecimal bytes joined by ':', at most the 8 bytes a record holds;
// "none" when it has no byte. out holds at least TRACE_ADDRESS_SIZE bytes.
constexpr std::size_t TRACE_ADDRESS_SIZE = 24;
void format_trace_address(const std::uint8_t* address, std::uint32_t length, char* out);
