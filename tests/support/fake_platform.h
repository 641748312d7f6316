#pragma once
// A scriptable machine behind the platform seam: each answer and each failure is set per test,
// and every call is counted so that tests can tell which calls were made.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/platform.h"

struct FakeAdapter {
    std::uint32_t type = 6;
    std::vector<std::uint8_t> address;  // any length; the record exposes 8 bytes, zero-filled
    std::wstring description;
    std::uint32_t reported_length = UINT32_MAX;  // PhysicalAddressLength; UINT32_MAX: address.size()
    std::wstring name = {};  // the interface or friendly name; empty: the system gives none
    AddressKind address_kind = AddressKind::unknown;
};

struct FakePlatform {
    // Socket library
    int socket_start_error = 0;  // non-zero: the start fails with this number
    int socket_starts = 0;
    int socket_stops = 0;

    // Console: whether the run has a console of its own (a double-click), and how often asked
    bool console_is_own = false;
    int console_checks = 0;

    // Readings of the machine begun (each computation of an identifier begins one)
    int readings_begun = 0;

    // Random generator: values handed out in order (then 0); or failing
    bool random_fails = false;
    std::uint32_t random_error = 0;  // what platform_random_error gives after a failure
    std::vector<std::uint32_t> random_values;
    int random_draws = 0;

    // Heap: fail_heap_at = n makes the n-th allocation (1-based) fail; fail_heap_from likewise for all after
    int fail_heap_at = 0;
    int fail_heap_from = 0;
    int heap_allocs = 0;
    int heap_frees = 0;

    // Adapter query: the records, and scripted results for the first calls (then: 111 when the
    // block is too small, 232 when there is no adapter, 0 otherwise)
    std::vector<FakeAdapter> adapters;
    std::vector<std::uint32_t> query_results;
    std::uint32_t overflow_size = 0;  // size written back with a scripted 111; 0: the size needed
    int adapter_queries = 0;
    std::map<std::uint32_t, std::string> error_texts;  // system texts by error number
    int error_texts_given = 0;
    int error_texts_freed = 0;

    // User name
    bool user_fails = false;
    std::string user_name = "tester";
    int user_calls = 0;

    // Processor identification: an x86-64 processor, registers by leaf (unlisted leaves give
    // zeros), or a processor that cannot be identified (processor_error, the system's number)
    std::map<std::uint32_t, std::array<std::uint32_t, 4>> cpuid;
    int cpuid_calls = 0;
    std::uint32_t processor_error = 0;
    int processor_calls = 0;

    // First disk: missing, failing query, or the raw storage answer (see set_disk_serial)
    bool disk_missing = false;
    bool storage_fails = false;
    std::uint32_t disk_error = 0;         // the error number behind a missing disk or failing query
    std::string disk_name;  // empty: the system gives no name
    DiskDescription disk_description = {"sata", 0, "physical-drive-0"};
    std::vector<std::uint8_t> storage_answer;
    int disk_opens = 0;
    int disk_closes = 0;
    int storage_queries = 0;

    // Where the machine runs: what platform_environment hands out, as the test sets it (all no
    // and empty unless set), and how often it was asked
    EnvironmentFacts environment{};
    int environment_calls = 0;

    // Every interface the system has, adapters or not (platform_network_interfaces), or a
    // listing that fails
    std::vector<NetworkInterfaceName> interfaces;
    bool interfaces_fail = false;
};

FakePlatform& fake_platform();

// Back to an ordinary machine: no adapters, user "tester", zero processor value, no serial.
// Also drops what the program kept of the previous processor (its identification and the
// scrambler's path), so the next run asks the fake one.
void reset_fake_platform();

// A storage answer holding serial at the usual place (or no serial number when null).
void set_disk_serial(const char* serial);

// A processor whose identification gives value (leaf 1 EAX) and no brand string.
void set_processor_value(std::uint32_t value);
