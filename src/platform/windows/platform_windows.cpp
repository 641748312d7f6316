// The Win32 side of the platform seam: each function is one system call, or a short sequence
// of them, passing the arguments the identity sources are built around.

// Makes <stdlib.h> declare rand_s, the runtime's door to the system's cryptographic generator
// (SystemFunction036). It must come before anything that includes <stdlib.h>.
#define _CRT_RAND_S

// <winsock2.h> goes first: <windows.h> would otherwise pull in the old <winsock.h>, and
// <iphlpapi.h> needs the Windows Sockets types.
#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>
#include <winioctl.h>
#include <intrin.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/processor.h"
#include "windows_processor.h"

namespace {

// The adapter query wants the adapters' hardware addresses and descriptions only, so every
// address list that can be left out is left out, and the prefixes are asked for as the
// program has always asked for them.
constexpr ULONG ADAPTER_QUERY_FLAGS = GAA_FLAG_SKIP_UNICAST | GAA_FLAG_SKIP_ANYCAST |
                                      GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER |
                                      GAA_FLAG_INCLUDE_PREFIX;
static_assert(ADAPTER_QUERY_FLAGS == 0x1F);

constexpr DWORD ERROR_TEXT_FLAGS =
    FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER;
constexpr DWORD ERROR_TEXT_LANGUAGE = 0x0400;  // LANG_USER_DEFAULT

constexpr std::size_t DISK_PATH_SIZE = 128;

// IPHLPAPI.DLL is not one of the libraries that Windows maps from System32 whatever the
// program's folder holds (the KnownDLLs). Imported by name it would be looked for first beside
// tarnquist.exe, in a Downloads folder full of whatever else was saved there; so it is loaded
// here, from System32 alone, and never from anywhere else.
const wchar_t ADAPTER_LIBRARY[] = L"iphlpapi.dll";
const char ADAPTER_QUERY_NAME[] = "GetAdaptersAddresses";
using AdapterQuery = ULONG(WINAPI*)(ULONG, ULONG, PVOID, PIP_ADAPTER_ADDRESSES, PULONG);

// Present from Windows 8, and on Windows 7 with its library-search update; looked up rather
// than imported, so that the program still starts where it is missing.
const char SET_DEFAULT_DIRECTORIES_NAME[] = "SetDefaultDllDirectories";
using SetDefaultDirectories = BOOL(WINAPI*)(DWORD);

// platform.h uses the system's numbers without including the system's headers; hold the two
// sides together here.
static_assert(ADAPTER_TYPE_ETHERNET == IF_TYPE_ETHERNET_CSMACD);
static_assert(ADAPTER_TYPE_WIRELESS == IF_TYPE_IEEE80211);
static_assert(ADAPTER_QUERY_BUFFER_OVERFLOW == ERROR_BUFFER_OVERFLOW);
static_assert(ADAPTER_QUERY_NO_DATA == ERROR_NO_DATA);
static_assert(ADAPTER_QUERY_OK == NO_ERROR);
static_assert(STORAGE_SERIAL_OFFSET_POSITION == offsetof(STORAGE_DEVICE_DESCRIPTOR, SerialNumberOffset));
static_assert(sizeof(STORAGE_PROPERTY_QUERY) == 12);
static_assert(IOCTL_STORAGE_QUERY_PROPERTY == 0x2D1400);
static_assert(sizeof(wchar_t) == sizeof(WCHAR));
static_assert(sizeof(DWORD) == sizeof(std::uint32_t) && sizeof(ULONG) == sizeof(std::uint32_t));

const wchar_t EMPTY_DESCRIPTION[] = L"";

// GetProcAddress hands every export out as one generic function type; going through the
// generic void() type keeps the conversion an explicit one.
template <typename Function>
Function as_function(FARPROC address)
{
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
}

AdapterQuery adapter_query = nullptr;

// The system's error number for a failed load. The adapter query's own answers that the
// sources read as "try again" or "no adapter" must not come out of a failure.
DWORD load_failure()
{
    const DWORD error = GetLastError();
    if (error == NO_ERROR || error == ERROR_BUFFER_OVERFLOW || error == ERROR_NO_DATA) {
        return ERROR_MOD_NOT_FOUND;
    }
    return error;
}

// Finds GetAdaptersAddresses in System32's IPHLPAPI.DLL, once per process. Returns
// NO_ERROR, or the system's error number when the library or the function is not there.
DWORD find_adapter_query()
{
    if (adapter_query != nullptr) {
        return NO_ERROR;
    }
    const HMODULE library = LoadLibraryExW(ADAPTER_LIBRARY, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (library == nullptr) {
        return load_failure();
    }
    const FARPROC address = GetProcAddress(library, ADAPTER_QUERY_NAME);
    if (address == nullptr) {
        const DWORD error = load_failure();
        FreeLibrary(library);
        return error;
    }
    // The library stays loaded for the rest of the process, with the function found in it.
    adapter_query = as_function<AdapterQuery>(address);
    return NO_ERROR;
}

}  // namespace

void platform_protect_library_search()
{
    // Libraries that the system loads later on the program's behalf (the socket library's
    // providers, the random generator's) are then looked for in System32 only, too.
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const FARPROC address = kernel != nullptr ? GetProcAddress(kernel, SET_DEFAULT_DIRECTORIES_NAME) : nullptr;
    if (address != nullptr) {
        as_function<SetDefaultDirectories>(address)(LOAD_LIBRARY_SEARCH_SYSTEM32);
    }
}

// Every query asks the system afresh; nothing is kept between readings.
void platform_begin_reading() {}

int platform_start_sockets()
{
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data);
}

void platform_stop_sockets()
{
    WSACleanup();
}

namespace {

std::uint32_t random_error = 0;

}  // namespace

int platform_random(void* buffer, std::size_t size)
{
    auto* out = static_cast<unsigned char*>(buffer);
    random_error = 0;
    while (size > 0) {
        unsigned int value = 0;
        if (const errno_t error = rand_s(&value); error != 0) {
            random_error = static_cast<std::uint32_t>(error);
            return 0;
        }
        const std::size_t part = size < sizeof value ? size : sizeof value;
        std::memcpy(out, &value, part);
        out += part;
        size -= part;
    }
    return 1;
}

std::uint32_t platform_random_error()
{
    return random_error;
}

void* platform_heap_alloc(std::size_t size)
{
    return HeapAlloc(GetProcessHeap(), 0, size);
}

void platform_heap_free(void* block)
{
    HeapFree(GetProcessHeap(), 0, block);
}

bool platform_is_no_memory(std::uint32_t error)
{
    return error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY;
}

std::uint32_t platform_query_adapters(void* block, std::uint32_t* size)
{
    const DWORD missing = find_adapter_query();
    if (missing != NO_ERROR) {
        return missing;
    }
    ULONG length = *size;
    const ULONG result = adapter_query(AF_UNSPEC, ADAPTER_QUERY_FLAGS, nullptr,
                                       static_cast<IP_ADAPTER_ADDRESSES*>(block), &length);
    *size = length;
    return result;
}

const void* platform_first_adapter(const void* block)
{
    // A successful query always begins the block with a record; ERROR_NO_DATA is how the
    // system says there is none.
    return block;
}

void platform_read_adapter(const void* record, AdapterView* view)
{
    const auto* adapter = static_cast<const IP_ADAPTER_ADDRESSES*>(record);
    view->next = adapter->Next;
    view->address = adapter->PhysicalAddress;
    view->address_length = adapter->PhysicalAddressLength;
    view->type = adapter->IfType;
    view->description = adapter->Description != nullptr ? adapter->Description : EMPTY_DESCRIPTION;
    view->name = adapter->FriendlyName != nullptr ? adapter->FriendlyName : EMPTY_DESCRIPTION;
    // The query gives the address in use; whether the hardware carries it, it does not say.
    view->address_kind = AddressKind::unknown;
}

char* platform_error_text(std::uint32_t error)
{
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument receives the address of the
    // text that the system allocates, hence the pointer to a pointer passed as LPSTR.
    char* text = nullptr;
    const DWORD length = FormatMessageA(ERROR_TEXT_FLAGS, nullptr, error, ERROR_TEXT_LANGUAGE,
                                        reinterpret_cast<LPSTR>(&text), 0, nullptr);
    if (length == 0) {
        return nullptr;
    }
    return text;
}

void platform_free_error_text(char* text)
{
    LocalFree(text);
}

int platform_user_name(char* buffer, std::uint32_t* size)
{
    DWORD length = *size;
    const BOOL done = GetUserNameA(buffer, &length);
    *size = length;
    return done != 0 ? 1 : 0;
}

// The sub-leaf (ECX) is 0, as the intrinsic sets it.
void windows_cpuid(std::uint32_t leaf, std::uint32_t registers[4])
{
    int values[4] = {};
    __cpuid(values, static_cast<int>(leaf));
    for (int i = 0; i < 4; ++i) {
        registers[i] = static_cast<std::uint32_t>(values[i]);
    }
}

// Every x86-64 processor answers the instruction, so this never fails.
std::uint32_t platform_processor(ProcessorIdentification* answer)
{
    *answer = processor_from_cpuid(windows_cpuid);
    return 0;
}

void platform_processor_facts(ProcessorFacts* facts)
{
    *facts = ProcessorFacts{"x86-64", "", "cpuid"};
    processor_vendor_from_cpuid(windows_cpuid, facts->vendor);
}

namespace {

// The path of the disk last opened, which names it in the trace lines.
char opened_disk_path[DISK_PATH_SIZE];

// What the last storage answer said of the disk's bus and medium (STORAGE_DEVICE_DESCRIPTOR's
// BusType and RemovableMedia); -1: no answer told.
long answered_bus_type = -1;
int answered_removable = -1;
constexpr std::size_t REMOVABLE_MEDIA_POSITION = 10;
constexpr std::size_t BUS_TYPE_POSITION = 28;

}  // namespace

int platform_open_disk(std::uint32_t index, DiskHandle* handle)
{
    char* path = opened_disk_path;
    std::snprintf(path, DISK_PATH_SIZE, "\\\\.\\PhysicalDrive%u", index);
    // Access 0 asks only for the device's attributes, which an unprivileged user may read.
    const HANDLE device = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    if (device == INVALID_HANDLE_VALUE) {
        return 0;
    }
    *handle = device;
    return 1;
}

int platform_query_storage(DiskHandle handle, std::uint8_t* answer, std::uint32_t size, std::uint32_t* returned)
{
    STORAGE_PROPERTY_QUERY query;
    std::memset(&query, 0, sizeof query);
    query.PropertyId = StorageDeviceProperty;
    query.QueryType = PropertyStandardQuery;
    DWORD length = 0;
    const BOOL done = DeviceIoControl(handle, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query,
                                      answer, size, &length, nullptr);
    *returned = length;
    answered_bus_type = -1;
    answered_removable = -1;
    if (done != 0 && length >= BUS_TYPE_POSITION + 4) {
        answered_removable = answer[REMOVABLE_MEDIA_POSITION] != 0 ? 1 : 0;
        answered_bus_type = static_cast<long>(answer[BUS_TYPE_POSITION]) | static_cast<long>(answer[BUS_TYPE_POSITION + 1]) << 8;
    }
    return done != 0 ? 1 : 0;
}

// The disk's failures are reported as they always were, with no error number of their own.
std::uint32_t platform_disk_error()
{
    return 0;
}

void platform_disk_name(DiskHandle, char* name, std::size_t size)
{
    if (size != 0) {
        std::snprintf(name, size, "%s", opened_disk_path);
    }
}

void platform_close_disk(DiskHandle handle)
{
    CloseHandle(handle);
}

// The adapter list holds every interface the system has: none is left for the report to name.
bool platform_network_interfaces(NetworkInterfaceName*, std::size_t, std::size_t* count)
{
    *count = 0;
    return true;
}

void platform_describe_disk(DiskHandle, DiskDescription* description)
{
    *description = DiskDescription{"unknown", static_cast<std::int8_t>(answered_removable), "physical-drive-0"};
    // The system's STORAGE_BUS_TYPE values.
    struct Bus {
        long type;
        const char* name;
    };
    constexpr Bus BUSES[] = {{1, "scsi"}, {2, "atapi"}, {3, "ata"},   {7, "usb"},     {9, "iscsi"}, {10, "sas"},
                             {11, "sata"}, {12, "sd"},   {13, "mmc"}, {14, "virtual"}, {17, "nvme"}};
    for (const Bus& bus : BUSES) {
        if (bus.type == answered_bus_type) {
            std::snprintf(description->bus, sizeof description->bus, "%s", bus.name);
        }
    }
}
