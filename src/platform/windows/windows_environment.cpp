// Where the program runs, on Windows: the processor's word on a hypervisor, the firmware's SMBIOS
// strings (the raw table the system hands every user, else the copies it keeps in the registry),
// Wine's own export, and the machine under an x64 process. Every call only reads, and one that
// fails is no evidence.
//
// Containers: a Windows container shares the host's kernel and shows no marker documented for
// this, so the answer stays no. WSL is Linux's; a Windows program is never in it. The virtual
// machine generation ID reaches user mode only through the counter driver's device, which this
// layer does not open: that answer is unknown.

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "platform/environment.h"
#include "platform/environment_rules.h"
#include "windows_processor.h"

namespace {

// 'RSMB': the raw SMBIOS provider of GetSystemFirmwareTable.
constexpr DWORD RAW_SMBIOS = 0x52534D42;
// The provider's header before the structures: calling method, major, minor and DMI revision
// bytes, then the table's length.
constexpr std::size_t RAW_SMBIOS_HEADER = 8;
// Virtual machines' tables are a few kilobytes, servers' some tens; a larger one falls back to
// the registry.
constexpr std::size_t SMBIOS_BUFFER_SIZE = 64 * 1024;

constexpr const char* SMBIOS_SOURCES[FIRMWARE_FIELD_COUNT] = {
    "smbios-system-manufacturer", "smbios-system-product-name", "smbios-baseboard-manufacturer",
    "smbios-bios-vendor",         "smbios-chassis-asset-tag",
};

// What the system keeps of the same strings at start-up (no asset tag among them).
constexpr const wchar_t BIOS_KEY[] = L"HARDWARE\\DESCRIPTION\\System\\BIOS";
constexpr const wchar_t* REGISTRY_VALUES[FIRMWARE_FIELD_COUNT] = {
    L"SystemManufacturer", L"SystemProductName", L"BaseBoardManufacturer", L"BIOSVendor", nullptr,
};
constexpr const char* REGISTRY_SOURCES[FIRMWARE_FIELD_COUNT] = {
    "registry-system-manufacturer", "registry-system-product-name", "registry-baseboard-manufacturer",
    "registry-bios-vendor", "",
};

constexpr USHORT MACHINE_ARM64 = 0xAA64;  // IMAGE_FILE_MACHINE_ARM64

template <typename Function>
Function as_function(FARPROC address)
{
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
}

FARPROC system_export(const wchar_t* module, const char* name)
{
    const HMODULE loaded = GetModuleHandleW(module);
    return loaded != nullptr ? GetProcAddress(loaded, name) : nullptr;
}

// The firmware's strings from the raw table; false when the system gives none that fits.
bool smbios_strings(FirmwareStrings* strings, char (*storage)[FIRMWARE_STRING_SIZE])
{
    alignas(8) static std::uint8_t table[SMBIOS_BUFFER_SIZE];
    const UINT size = GetSystemFirmwareTable(RAW_SMBIOS, 0, table, sizeof table);
    if (size <= RAW_SMBIOS_HEADER || size > sizeof table) {
        return false;
    }
    DWORD length = 0;
    std::memcpy(&length, table + 4, sizeof length);
    if (length > size - RAW_SMBIOS_HEADER) {
        length = static_cast<DWORD>(size - RAW_SMBIOS_HEADER);
    }
    smbios_firmware_strings(table + RAW_SMBIOS_HEADER, length, strings, storage);
    for (unsigned field = 0; field < FIRMWARE_FIELD_COUNT; ++field) {
        strings->source[field] = SMBIOS_SOURCES[field];
    }
    return true;
}

void registry_strings(FirmwareStrings* strings, char (*storage)[FIRMWARE_STRING_SIZE])
{
    for (unsigned field = 0; field < FIRMWARE_FIELD_COUNT; ++field) {
        strings->value[field] = nullptr;
        strings->source[field] = REGISTRY_SOURCES[field];
        if (REGISTRY_VALUES[field] == nullptr) {
            continue;
        }
        wchar_t wide[FIRMWARE_STRING_SIZE];
        DWORD bytes = sizeof wide;
        if (RegGetValueW(HKEY_LOCAL_MACHINE, BIOS_KEY, REGISTRY_VALUES[field], RRF_RT_REG_SZ, nullptr, wide,
                         &bytes) != ERROR_SUCCESS) {
            continue;
        }
        char narrow[FIRMWARE_STRING_SIZE];
        std::size_t used = 0;
        for (; used + 1 < sizeof narrow && wide[used] != L'\0'; ++used) {
            narrow[used] = wide[used] < 0x80 ? static_cast<char>(wide[used]) : '?';
        }
        environment_copy_printable(storage[field], FIRMWARE_STRING_SIZE, narrow, used);
        strings->value[field] = storage[field];
    }
}

// Wine's ntdll exports its version to programs that ask; Windows' has no such export. Under
// Wine the program runs on another system's kernel, which is what "emulated" tells here.
void wine(EnvironmentFacts* facts)
{
    using Version = const char*(CDECL*)();
    using HostVersion = void(CDECL*)(const char**, const char**);
    const FARPROC version = system_export(L"ntdll.dll", "wine_get_version");
    if (version == nullptr) {
        return;
    }
    const char* number = as_function<Version>(version)();
    const char* system = nullptr;
    const char* release = nullptr;
    if (const FARPROC host = system_export(L"ntdll.dll", "wine_get_host_version"); host != nullptr) {
        as_function<HostVersion>(host)(&system, &release);
    }
    char shown[EVIDENCE_TEXT_SIZE];
    std::snprintf(shown, sizeof shown, "ntdll exports wine_get_version: %s%s%s%s%s", number != nullptr ? number : "?",
                  system != nullptr ? ", host " : "", system != nullptr ? system : "",
                  release != nullptr ? " " : "", release != nullptr ? release : "");
    if (environment_affirm(facts, EnvironmentTopic::emulation, "wine-get-version", shown)) {
        environment_name(facts->emulation, "wine");
    }
}

// An x64 process on an ARM64 machine is emulated without WOW64: IsWow64Process2 gives it
// IMAGE_FILE_MACHINE_UNKNOWN as its own machine, and the machine's own as the native one.
// Present from Windows 10 1709, so looked up.
void arm64_host(EnvironmentFacts* facts)
{
    using Wow64Process2 = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
    const FARPROC address = system_export(L"kernel32.dll", "IsWow64Process2");
    USHORT process = 0;
    USHORT native = 0;
    if (address == nullptr || as_function<Wow64Process2>(address)(GetCurrentProcess(), &process, &native) == 0 ||
        native != MACHINE_ARM64) {
        return;
    }
    char shown[EVIDENCE_TEXT_SIZE];
    std::snprintf(shown, sizeof shown, "native machine 0x%04x (ARM64) under this x64 process", native);
    if (environment_affirm(facts, EnvironmentTopic::emulation, "is-wow64-process2", shown)) {
        environment_name(facts->emulation, "x86-64 on arm64");
    }
}

}  // namespace

void platform_environment(EnvironmentFacts* facts)
{
    environment_clear(facts);
    static char storage[FIRMWARE_FIELD_COUNT][FIRMWARE_STRING_SIZE];
    FirmwareStrings strings{};
    if (!smbios_strings(&strings, storage)) {
        registry_strings(&strings, storage);
    }
    // As on Linux: the firmware's decisive names, then the processor's, then its others.
    const char* firmware_named = environment_from_firmware(strings, facts);
    environment_from_cpuid(windows_cpuid, facts);
    environment_name(facts->hypervisor, firmware_named);

    wine(facts);
    arm64_host(facts);

    // A container's network compartment is its own, but no container is told apart here.
    facts->own_network_namespace = Answer::unknown;
    facts->generation_counter = Answer::unknown;
    std::snprintf(facts->generation_source, sizeof facts->generation_source,
                  "not read: Windows gives the VM generation ID through its counter driver's device only");
}
