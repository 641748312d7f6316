// Every network interface of the calling thread's namespace, for the report: the kernel's own
// dump (the namespace the thread is in, whatever /sys shows), or /sys/class/net where netlink is
// refused or the root is a fixture tree.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "linux_netlink.h"
#include "linux_sysfs.h"
#include "platform/platform.h"

namespace {

// An interface count beyond which the listing stops asking for room: the report names at most
// what its record holds anyway.
constexpr std::size_t MOST_LINKS = 4096;

void keep(const char* name, std::uint32_t type, NetworkInterfaceName* out, std::size_t capacity, std::size_t* count)
{
    if (*count < capacity) {
        NetworkInterfaceName& kept = out[*count];
        std::size_t i = 0;
        for (; name[i] != '\0' && i + 1 < sizeof kept.name; ++i) {
            const unsigned char c = static_cast<unsigned char>(name[i]);
            kept.name[i] = c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
        }
        kept.name[i] = '\0';
        kept.type = type;
    }
    ++*count;
}

// The kernel's dump. LINUX_READ_ABSENT where netlink is refused.
int dumped(NetworkInterfaceName* out, std::size_t capacity, std::size_t* count)
{
    std::size_t room = 64;
    for (int tries = 0; tries < 8; ++tries) {
        auto* links = static_cast<LinuxLink*>(platform_heap_alloc(room * sizeof(LinuxLink)));
        if (links == nullptr) {
            return LINUX_READ_FAILED;
        }
        std::size_t found = 0;
        const int outcome = linux_netlink_links(links, room, &found);
        if (outcome == LINUX_READ_DONE && found <= room) {
            for (std::size_t i = 0; i < found; ++i) {
                keep(links[i].name, links[i].type, out, capacity, count);
            }
        }
        platform_heap_free(links);
        if (outcome == LINUX_READ_DONE && found > room && found <= MOST_LINKS) {
            room = found + 16;
            continue;
        }
        if (outcome == LINUX_LINKS_CHANGED) {
            continue;
        }
        return outcome == LINUX_READ_DONE && found > MOST_LINKS ? LINUX_READ_FAILED : outcome;
    }
    return LINUX_READ_FAILED;
}

// /sys/class/net's entries, each with its type file.
int listed(NetworkInterfaceName* out, std::size_t capacity, std::size_t* count)
{
    DIR* folder = nullptr;
    int outcome = linux_open_folder("class/net", &folder);
    if (outcome != LINUX_READ_DONE) {
        return LINUX_READ_FAILED;
    }
    for (;;) {
        const dirent* entry = nullptr;
        outcome = linux_next_entry(folder, &entry);
        if (outcome != LINUX_READ_DONE || entry == nullptr) {
            break;
        }
        char path[300];
        char type[16];
        if (std::snprintf(path, sizeof path, "%s/type", entry->d_name) >= static_cast<int>(sizeof path) ||
            linux_read_attribute_at(dirfd(folder), path, type, sizeof type) != LINUX_READ_DONE) {
            continue;  // bonding_masters and other files beside the interfaces have no type
        }
        keep(entry->d_name, static_cast<std::uint32_t>(std::strtoul(type, nullptr, 10)), out, capacity, count);
    }
    closedir(folder);
    return outcome == LINUX_READ_DONE ? LINUX_READ_DONE : LINUX_READ_FAILED;
}

}  // namespace

bool platform_network_interfaces(NetworkInterfaceName* out, std::size_t capacity, std::size_t* count)
{
    *count = 0;
    int outcome = LINUX_READ_ABSENT;
    if (linux_sysfs_is_real()) {
        outcome = dumped(out, capacity, count);
    }
    if (outcome == LINUX_READ_ABSENT) {
        *count = 0;
        outcome = listed(out, capacity, count);
    }
    if (outcome != LINUX_READ_DONE) {
        *count = 0;
        return false;
    }
    return true;
}
