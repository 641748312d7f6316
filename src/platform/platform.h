#pragma once
// The seam between the program and the operating system. Each operating system has one
// implementation under src/platform/<system>/, chosen by CMake; the tests link a scriptable
// fake in its place. The seam follows the Windows operations that the identity sources call:
// the adapter list, the physical disk by its number, the storage device query. Where the system
// has such an operation (Windows), its layer only fetches the answer. Where it has none, its
// layer answers by rules of its own, which it documents in one place: on Linux, which network
// interfaces are the adapters, one per port, with which address, and when a reading of them
// fails (src/platform/linux/adapter_rules.cpp), and which disk is the first, in the disk rules
// beside them. What the identity sources do with the answers (the types and keywords they take,
// duplicates, the order of use, every fallback) lives in the common code.

#include <cstddef>
#include <cstdint>

// Interface types that the adapter sources take (the system's IF_TYPE_ETHERNET_CSMACD and
// IF_TYPE_IEEE80211).
constexpr std::uint32_t ADAPTER_TYPE_ETHERNET = 6;
constexpr std::uint32_t ADAPTER_TYPE_WIRELESS = 71;

// Results of platform_query_adapters, with the system's numbers.
constexpr std::uint32_t ADAPTER_QUERY_OK = 0;
constexpr std::uint32_t ADAPTER_QUERY_BUFFER_OVERFLOW = 111;  // ERROR_BUFFER_OVERFLOW
constexpr std::uint32_t ADAPTER_QUERY_NO_DATA = 232;          // ERROR_NO_DATA

// Called by the program once, before anything else: every library loaded later, by the
// program or by the system on its behalf, is looked for in the system's own folder only, never
// in the program's folder or the current one. (A library built on this layer never calls it:
// that choice belongs to the process that loads the library.)
void platform_protect_library_search();

// Called by a program that reads the machine once and then ends (the command-line program),
// before it reads anything. What a layer keeps from one reading for the next, it proves at each
// reading; with no next reading to come, it neither keeps nor proves anything. The answers are
// the same. (A library built on this layer never calls it: its host may call it again.)
void platform_read_once();

// 1 when the system opened a console for this run alone and closes it when the program ends:
// the program is the only process attached to its console, and its standard input and
// standard output are both that console (a double-click on Windows). 0 otherwise: started from
// a shell or a terminal, with a stream redirected, under another program, on Linux.
int platform_console_is_own();

// Forgets what the layer kept from an earlier reading of the machine (a listing shared by the
// queries of one run), so that the next queries see the machine as it is now. A process that
// computes the identifier more than once calls it before each computation.
void platform_begin_reading();

// Starts the socket library (version 2.2). Returns 0, or the system's error number.
int platform_start_sockets();
void platform_stop_sockets();

// Fills size bytes from the system's cryptographic random generator. Returns 1 on success, 0
// when the system gives no random bytes at all.
int platform_random(void* buffer, std::size_t size);
// The system's error number behind the last failed platform_random; 0 when it has none to tell.
std::uint32_t platform_random_error();

// The process heap, for the adapter query's block. platform_heap_alloc returns null when the
// heap gives no block; the block is not zeroed.
void* platform_heap_alloc(std::size_t size);
void platform_heap_free(void* block);

// Lists the machine's network adapters into block, which holds *size bytes, in the system's
// order. Returns ADAPTER_QUERY_OK; ADAPTER_QUERY_BUFFER_OVERFLOW with the size needed written
// back to *size; ADAPTER_QUERY_NO_DATA when the system has no adapter; or another error number.
std::uint32_t platform_query_adapters(void* block, std::uint32_t* size);
// Whether an error of the adapter query is the system's "not enough memory": a heap under
// pressure, which says nothing about the adapters.
bool platform_is_no_memory(std::uint32_t error);

// One adapter record of a successful query, as the common code reads it.
// Which address an adapter reports: the permanent one its hardware carries, or the current one
// (which software may set); unknown where the system does not say.
enum class AddressKind : std::uint8_t { unknown, permanent, current };

struct AdapterView {
    const void* next;                  // the next record, null after the last
    const std::uint8_t* address;       // PhysicalAddress, 8 bytes readable
    std::uint32_t address_length;      // PhysicalAddressLength, may exceed 8
    std::uint32_t type;                // IfType
    const wchar_t* description;        // Description, terminated
    const wchar_t* name;               // FriendlyName, the interface's name, terminated; may be empty
    AddressKind address_kind;
};

// The first record in a block filled by a successful query, or null when there is none.
const void* platform_first_adapter(const void* block);
void platform_read_adapter(const void* record, AdapterView* view);

// The report's view of every network interface the system has, adapters or not, so that it can
// name those the adapter query does not list (on Linux: loopback, bridges, veths, tunnels, a
// second interface on a port). The type is the system's own (ARPHRD_* on Linux).
struct NetworkInterfaceName {
    char name[40];  // printable ASCII
    std::uint32_t type;
};
// Fills out with up to capacity interfaces and *count with how many there are (it may exceed
// capacity). Returns false, *count 0, when they cannot be listed. Where the adapter query lists
// every interface the system has (Windows), this lists none.
bool platform_network_interfaces(NetworkInterfaceName* out, std::size_t capacity, std::size_t* count);

// The system's text for an error number, or null when it has none; release it with
// platform_free_error_text. Texts may end in "\r\n".
char* platform_error_text(std::uint32_t error);
void platform_free_error_text(char* text);

// The name of the user the program runs as, terminated, into buffer of *size bytes.
// Returns 1 on success, 0 on failure.
int platform_user_name(char* buffer, std::uint32_t* size);

// What the processor says about itself. Each architecture forms it its own way
// (docs/identifier-format.md): x86-64 from the processor identification instruction
// (processor_from_cpuid, platform/processor.h), aarch64 from the Main ID Register, MIDR_EL1.
struct ProcessorIdentification {
    std::uint32_t value;     // the processor value of the identity sources' processor entry
    std::uint32_t features;  // the feature bits that rijndael_hardware_usable reads: leaf 1 ECX
                             // on x86-64, the kernel's AT_HWCAP on aarch64
};

// Asks the processor for its identification. Returns 0, or the system's error number when this
// processor cannot be identified, which leaves *answer as it was: no value is made up.
std::uint32_t platform_processor(ProcessorIdentification* answer);

// What the report tells of the processor: its architecture ("x86-64", "aarch64"), its maker as
// the processor names itself ("GenuineIntel", "AuthenticAMD") or as its implementer code decodes
// ("arm", "apple", ...; "0x.." when unknown), and how the identification was read ("cpuid";
// "midr-sysfs": the kernel's copy of MIDR_EL1; "midr-mrs": the register read the kernel
// emulates). Asks the processor again; nothing is kept.
struct ProcessorFacts {
    char architecture[16];
    char vendor[16];
    char source[16];
};
void platform_processor_facts(ProcessorFacts* facts);

// Physical disk number index, opened with no read or write access. Returns 1 and a handle,
// or 0 when there is no such disk or it cannot be opened.
using DiskHandle = void*;
int platform_open_disk(std::uint32_t index, DiskHandle* handle);

// The system's error number of the last failed platform_open_disk or platform_query_storage when
// reading the machine failed, 0 when the failure has nothing to tell (no such disk). A failure
// with a number is a machine that could not be read, not one without a disk.
std::uint32_t platform_disk_error();

// The name of an open disk ("sda", "\\.\PhysicalDrive0"), for the trace lines, terminated,
// at most size - 1 characters.
void platform_disk_name(DiskHandle handle, char* name, std::size_t size);

// The storage device descriptor query: answer receives at most size bytes laid out as the
// system's STORAGE_DEVICE_DESCRIPTOR (SerialNumberOffset, a 32-bit little-endian word, at
// byte 24; 0 when the device reports no serial number), *returned the number of bytes
// written. Returns 1 on success, 0 when the query failed.
constexpr std::size_t STORAGE_SERIAL_OFFSET_POSITION = 24;
// ProductIdOffset: the model, where the device reports one (0 when it does not).
constexpr std::size_t STORAGE_PRODUCT_OFFSET_POSITION = 16;
int platform_query_storage(DiskHandle handle, std::uint8_t* answer, std::uint32_t size, std::uint32_t* returned);
void platform_close_disk(DiskHandle handle);

// What the report tells of the opened disk: its bus ("sata", "nvme", "virtio", "usb", "mmc",
// "scsi", "sas", "ata", "unknown"), whether its medium is removable (1, 0, or -1 where the
// system does not say), and why it is disk 0 ("holds-root": the disk under "/"; "first-in-order":
// the first by the disk rules' order; "physical-drive-0": the system's own numbering).
struct DiskDescription {
    char bus[16];
    std::int8_t removable;
    char reason[24];
};
void platform_describe_disk(DiskHandle handle, DiskDescription* description);

// The library's one lock: a computation runs whole under it, because the core's state is
// process-wide. Not recursive: platform_lock_library returns false, taking nothing, when the
// calling thread holds it already (a call from inside the caller's log sink).
bool platform_lock_library();
void platform_unlock_library();
