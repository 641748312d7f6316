// The Linux side of the seam: what needs no sysfs. The adapters are in linux_adapters.cpp, the
// disks in linux_disk.cpp.

#include <cpuid.h>
#include <pwd.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "linux_errors.h"
#include "platform/platform.h"

namespace {

struct ErrorText {
    std::uint32_t error;
    const char* text;
};

constexpr ErrorText ERROR_TEXTS[] = {
    {LINUX_ERROR_FILE_NOT_FOUND, "The list of network interfaces was not found."},
    {LINUX_ERROR_PATH_NOT_FOUND, "The path of the list of network interfaces is too long."},
    {LINUX_ERROR_ACCESS_DENIED, "Access to the list of network interfaces is denied."},
    {LINUX_ERROR_GEN_FAILURE, "The list of network interfaces cannot be read."},
    {ADAPTER_QUERY_BUFFER_OVERFLOW, "The buffer for the network adapters is too small."},
    {ADAPTER_QUERY_NO_DATA, "No network adapter is backed by a device."},
};

// Room for the user database entry's strings; a larger entry counts as no user name.
char user_entry_strings[16384];

}  // namespace

std::uint32_t linux_error_from_errno(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return LINUX_ERROR_FILE_NOT_FOUND;
    case ENAMETOOLONG:
        return LINUX_ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
        return LINUX_ERROR_ACCESS_DENIED;
    default:
        return LINUX_ERROR_GEN_FAILURE;
    }
}

// Nothing to start: sockets need no library start on Linux.
int platform_start_sockets() { return 0; }
void platform_stop_sockets() {}

int platform_random(void* buffer, std::size_t size)
{
    unsigned char* bytes = static_cast<unsigned char*>(buffer);
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t got = getrandom(bytes + filled, size - filled, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return 0;
        }
        filled += static_cast<std::size_t>(got);
    }
    return 1;
}

void* platform_heap_alloc(std::size_t size) { return std::malloc(size); }
void platform_heap_free(void* block) { std::free(block); }

char* platform_error_text(std::uint32_t error)
{
    for (const ErrorText& entry : ERROR_TEXTS) {
        if (entry.error == error) {
            const std::size_t length = std::strlen(entry.text);
            char* text = static_cast<char*>(std::malloc(length + 1));
            if (text != nullptr) {
                std::memcpy(text, entry.text, length + 1);
            }
            return text;
        }
    }
    return nullptr;
}

void platform_free_error_text(char* text) { std::free(text); }

// The effective user, whose rights the program runs with. *size receives the length with the
// terminator on success, the size needed when the buffer is too small.
int platform_user_name(char* buffer, std::uint32_t* size)
{
    passwd entry {};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, user_entry_strings, sizeof user_entry_strings, &found) != 0 ||
        found == nullptr || found->pw_name == nullptr) {
        return 0;
    }
    const std::size_t needed = std::strlen(found->pw_name) + 1;
    if (needed > *size) {
        *size = static_cast<std::uint32_t>(needed);
        return 0;
    }
    std::memcpy(buffer, found->pw_name, needed);
    *size = static_cast<std::uint32_t>(needed);
    return 1;
}

// The sub-leaf (ECX) is 0, as the system's intrinsic sets it.
void platform_cpuid(std::uint32_t leaf, std::uint32_t registers[4])
{
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    __cpuid_count(leaf, 0, eax, ebx, ecx, edx);
    registers[0] = eax;
    registers[1] = ebx;
    registers[2] = ecx;
    registers[3] = edx;
}
