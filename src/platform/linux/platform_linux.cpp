// Placeholder until the Linux layer reads the machine: no adapters, no disk.
#include <cpuid.h>
#include <pwd.h>
#include <sys/random.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

int platform_start_sockets() { return 0; }
void platform_stop_sockets() {}

int platform_random(void* buffer, std::size_t size)
{
    return getrandom(buffer, size, 0) == static_cast<ssize_t>(size) ? 1 : 0;
}

void* platform_heap_alloc(std::size_t size) { return std::malloc(size); }
void platform_heap_free(void* block) { std::free(block); }

std::uint32_t platform_query_adapters(void*, std::uint32_t*) { return ADAPTER_QUERY_NO_DATA; }
const void* platform_first_adapter(const void*) { return nullptr; }
void platform_read_adapter(const void*, AdapterView* view) { *view = AdapterView{}; }

char* platform_error_text(std::uint32_t) { return nullptr; }
void platform_free_error_text(char*) {}

int platform_user_name(char* buffer, std::uint32_t* size)
{
    const passwd* entry = getpwuid(geteuid());
    if (entry == nullptr || std::strlen(entry->pw_name) + 1 > *size) {
        return 0;
    }
    std::memcpy(buffer, entry->pw_name, std::strlen(entry->pw_name) + 1);
    return 1;
}

void platform_cpuid(std::uint32_t leaf, std::uint32_t registers[4])
{
    __cpuid(leaf, registers[0], registers[1], registers[2], registers[3]);
}

int platform_open_disk(std::uint32_t, DiskHandle*) { return 0; }
int platform_query_storage(DiskHandle, std::uint8_t*, std::uint32_t, std::uint32_t*) { return 0; }
void platform_close_disk(DiskHandle) {}
