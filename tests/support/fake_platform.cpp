/*
 * Implements the platform functions over one process-wide FakePlatform, which tests script through
 * fake_platform() and the set_ helpers. Each call adds to a counter in that machine, then answers
 * from its fields or fails as scripted. reset_fake_platform restores the defaults and makes the
 * program forget the processor results it kept. Adapter queries lay FakeRecord entries in the
 * caller's block, which platform_first_adapter and platform_read_adapter then walk. Those records
 * point into strings that the machine owns, so the adapters must stay unchanged while a caller
 * reads them.
 */
#include "fake_platform.h"

#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "platform/environment.h"
#include "platform/platform.h"
#include "platform/processor.h"
#include "scramble/cfb8.h"

namespace {

// The one machine that every fake function reads and counts in; assigning a fresh value restarts
// its counters along with its answers.
FakePlatform machine;

// The records that a query leaves in the caller's block.
struct FakeRecord {
    // Links each record to the next one in the same block and is null after the last, so a reader
    // can walk the records as a list.
    const FakeRecord* next;
    std::uint8_t address[8];
    // Can differ from the bytes copied when a test sets reported_length; for example, 20 with a
    // 6-byte address.
    std::uint32_t address_length;
    std::uint32_t type;
    const wchar_t* description;
    const wchar_t* name;
    AddressKind address_kind;
};

// Only its address matters: platform_open_disk hands it out, and platform_query_storage accepts no
// other handle.
struct FakeDisk {
    int unused;
} disk;

}  // namespace

FakePlatform& fake_platform()
{
    return machine;
}

void reset_fake_platform()
{
    // Value-initialising drops every scripted answer and zeroes every counter.
    machine = FakePlatform{};
    // The program keeps what it asked the processor, and the path the scrambler chose by it,
    // for the whole process; each test's machine has a processor of its own.
    forget_processor_identification();
    forget_scrambler();
}

void set_disk_serial(const char* serial)
{
    // Byte 24 is set to 40, the offset at which the serial is appended; with a null serial it
    // stays 0.
    machine.storage_answer.assign(40, 0);
    machine.storage_answer[0] = 40;  // Version and Size, as a real descriptor has them
    machine.storage_answer[4] = 40;
    if (serial != nullptr) {
        machine.storage_answer[24] = 40;
        // The length plus one also copies the terminating zero, so "AB" gives a 43-byte answer.
        machine.storage_answer.insert(machine.storage_answer.end(), serial, serial + std::strlen(serial) + 1);
    }
}

void set_processor_value(std::uint32_t value)
{
    machine.cpuid.clear();
    // Clearing first makes leaves left from an earlier script answer zeros; the value goes in the
    // first register of leaf 1.
    machine.cpuid[1] = {value, 0, 0, 0};
    forget_processor_identification();
    forget_scrambler();
}

int platform_start_sockets()
{
    ++machine.socket_starts;
    // Counted even when the scripted error makes the start fail.
    return machine.socket_start_error;
}

void platform_stop_sockets()
{
    ++machine.socket_stops;
}

void platform_protect_library_search() {}

void platform_begin_reading()
{
    ++machine.readings_begun;
}

int platform_console_is_own()
{
    ++machine.console_checks;
    return machine.console_is_own ? 1 : 0;
}

int platform_random(void* buffer, std::size_t size)
{
    // The draw count indexes random_values: with {5, 7}, the draws give 5, 7 and then 0. A failed
    // draw still counts and uses up its slot.
    ++machine.random_draws;
    if (machine.random_fails) {
        return 0;
    }
    std::uint32_t value = 0;
    const auto index = static_cast<std::size_t>(machine.random_draws - 1);
    if (index < machine.random_values.size()) {
        value = machine.random_values[index];
    }
    // Only the first four bytes, or fewer for a smaller buffer, hold the value; the rest are zero.
    std::memset(buffer, 0, size);
    std::memcpy(buffer, &value, size < sizeof value ? size : sizeof value);
    return 1;
}

std::uint32_t platform_random_error()
{
    return machine.random_fails ? machine.random_error : 0;
}

void* platform_heap_alloc(std::size_t size)
{
    // Counted before the check, so fail_heap_at = 2 fails only the second call and fail_heap_from
    // = 2 fails it and every later one. Since the count starts at 1, a value of 0 disables either
    // setting.
    ++machine.heap_allocs;
    if (machine.heap_allocs == machine.fail_heap_at ||
        (machine.fail_heap_from != 0 && machine.heap_allocs >= machine.fail_heap_from)) {
        return nullptr;
    }
    return std::malloc(size);
}

void platform_heap_free(void* block)
{
    // Every call is counted, null included, so tests can match frees against allocations.
    ++machine.heap_frees;
    std::free(block);
}

// The system's ERROR_NOT_ENOUGH_MEMORY and ERROR_OUTOFMEMORY.
bool platform_is_no_memory(std::uint32_t error) { return error == 8 || error == 14; }

std::uint32_t platform_query_adapters(void* block, std::uint32_t* size)
{
    // The call number is taken before the increment, so query_results[0] scripts the first call.
    const auto call = static_cast<std::size_t>(machine.adapter_queries++);
    const std::size_t needed = machine.adapters.size() * sizeof(FakeRecord);
    // A scripted OK falls through to the real answer. A scripted overflow reports overflow_size
    // when set and the true size otherwise, which lets tests force a retry that is still too
    // small.
    if (call < machine.query_results.size() && machine.query_results[call] != ADAPTER_QUERY_OK) {
        const std::uint32_t scripted = machine.query_results[call];
        if (scripted == ADAPTER_QUERY_BUFFER_OVERFLOW) {
            *size = machine.overflow_size != 0 ? machine.overflow_size : static_cast<std::uint32_t>(needed);
        }
        return scripted;
    }
    // Checked before the size, so a machine with no adapters never needs a block.
    if (machine.adapters.empty()) {
        return ADAPTER_QUERY_NO_DATA;
    }
    // One FakeRecord per adapter; two adapters need 2 * sizeof(FakeRecord) bytes, and a smaller
    // *size gets that figure back along with the overflow result.
    if (needed > *size) {
        *size = static_cast<std::uint32_t>(needed);
        return ADAPTER_QUERY_BUFFER_OVERFLOW;
    }
    auto* records = static_cast<FakeRecord*>(block);
    for (std::size_t i = 0; i < machine.adapters.size(); ++i) {
        const FakeAdapter& adapter = machine.adapters[i];
        FakeRecord& record = records[i];
        record.next = i + 1 < machine.adapters.size() ? &records[i + 1] : nullptr;
        std::memset(record.address, 0, sizeof record.address);
        if (!adapter.address.empty()) {
            std::memcpy(record.address, adapter.address.data(),
                        adapter.address.size() < sizeof record.address ? adapter.address.size() : sizeof record.address);
        }
        record.address_length = adapter.reported_length != UINT32_MAX
                                    ? adapter.reported_length
                                    : static_cast<std::uint32_t>(adapter.address.size());
        record.type = adapter.type;
        // These point into the machine's strings and stay valid only until the adapters change or
        // the machine is reset.
        record.description = adapter.description.c_str();
        record.name = adapter.name.c_str();
        record.address_kind = adapter.address_kind;
    }
    return ADAPTER_QUERY_OK;
}

const void* platform_first_adapter(const void* block)
{
    // The first record sits at the start of the block; with no adapters there is no record to
    // read.
    return machine.adapters.empty() ? nullptr : block;
}

void platform_read_adapter(const void* record, AdapterView* view)
{
    const auto* fake = static_cast<const FakeRecord*>(record);
    view->next = fake->next;
    view->address = fake->address;
    view->address_length = fake->address_length;
    view->type = fake->type;
    view->description = fake->description;
    view->name = fake->name;
    view->address_kind = fake->address_kind;
}

char* platform_error_text(std::uint32_t error)
{
    // An unknown number gives null without being counted. Each text given is a fresh malloc copy
    // that platform_free_error_text releases, so the two counters can be compared.
    const auto found = machine.error_texts.find(error);
    if (found == machine.error_texts.end()) {
        return nullptr;
    }
    ++machine.error_texts_given;
    char* text = static_cast<char*>(std::malloc(found->second.size() + 1));
    std::memcpy(text, found->second.c_str(), found->second.size() + 1);
    return text;
}

void platform_free_error_text(char* text)
{
    ++machine.error_texts_freed;
    std::free(text);
}

int platform_user_name(char* buffer, std::uint32_t* size)
{
    ++machine.user_calls;
    // The buffer must hold the name and its terminating zero; for "tester", any size below 7 fails
    // and leaves *size unchanged.
    if (machine.user_fails || machine.user_name.size() + 1 > *size) {
        return 0;
    }
    std::memcpy(buffer, machine.user_name.c_str(), machine.user_name.size() + 1);
    *size = static_cast<std::uint32_t>(machine.user_name.size() + 1);
    return 1;
}

namespace {

// Answers cpuid from the scripted leaf map, with zeros for unlisted leaves, and counts each call.
void fake_cpuid(std::uint32_t leaf, std::uint32_t registers[4])
{
    ++machine.cpuid_calls;
    const auto found = machine.cpuid.find(leaf);
    for (int i = 0; i < 4; ++i) {
        registers[i] = found != machine.cpuid.end() ? found->second[static_cast<std::size_t>(i)] : 0;
    }
}

}  // namespace

std::uint32_t platform_processor(ProcessorIdentification* answer)
{
    ++machine.processor_calls;
    // A non-zero processor_error fails before any leaf is read, so cpuid_calls stays the same.
    if (machine.processor_error != 0) {
        return machine.processor_error;
    }
    *answer = processor_from_cpuid(fake_cpuid);
    return 0;
}

void platform_processor_facts(ProcessorFacts* facts)
{
    *facts = ProcessorFacts{"x86-64", "", "cpuid"};
    // The vendor field is handed to processor_vendor_from_cpuid together with the fake cpuid,
    // whose reads also count in cpuid_calls.
    processor_vendor_from_cpuid(fake_cpuid, facts->vendor);
}

int platform_open_disk(std::uint32_t index, DiskHandle* handle)
{
    ++machine.disk_opens;
    // Only disk 0 exists; the open is counted even when it fails.
    if (machine.disk_missing || index != 0) {
        return 0;
    }
    *handle = &disk;
    return 1;
}

int platform_query_storage(DiskHandle handle, std::uint8_t* answer, std::uint32_t size, std::uint32_t* returned)
{
    ++machine.storage_queries;
    if (machine.storage_fails || handle != &disk) {
        return 0;
    }
    // At most size bytes are copied and *returned says how many, so a short buffer gets a
    // truncated answer that still succeeds.
    const std::size_t count = machine.storage_answer.size() < size ? machine.storage_answer.size() : size;
    if (count != 0) {  // an empty answer may have no storage, and memcpy takes no null pointer
        std::memcpy(answer, machine.storage_answer.data(), count);
    }
    *returned = static_cast<std::uint32_t>(count);
    return 1;
}

std::uint32_t platform_disk_error()
{
    // The error number is given only while the disk is missing or its query fails.
    return machine.disk_missing || machine.storage_fails ? machine.disk_error : 0;
}

void platform_disk_name(DiskHandle, char* name, std::size_t size)
{
    if (size == 0) {
        return;
    }
    // snprintf cuts a long name to size - 1 characters and ends it with a zero; an empty disk_name
    // gives an empty string.
    std::snprintf(name, size, "%s", machine.disk_name.c_str());
}

void platform_close_disk(DiskHandle)
{
    ++machine.disk_closes;
}

void platform_describe_disk(DiskHandle, DiskDescription* description)
{
    *description = machine.disk_description;
}

bool platform_network_interfaces(NetworkInterfaceName* out, std::size_t capacity, std::size_t* count)
{
    *count = machine.interfaces_fail ? 0 : machine.interfaces.size();
    for (std::size_t i = 0; i < *count && i < capacity; ++i) {
        out[i] = machine.interfaces[i];
    }
    return !machine.interfaces_fail;
}

void platform_environment(EnvironmentFacts* facts)
{
    ++machine.environment_calls;
    *facts = machine.environment;
}
