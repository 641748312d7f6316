// The physical disks and their serial numbers, read from sysfs (block).
//
// Which entries of block/ are physical whole disks: those with a `device` link (partitions are
// not listed there, and loop, ram, zram, dm-, md and nbd devices have none), leaving out optical
// drives (sr), removable media (`removable` is 1) and hidden disks (the per-path disks of NVMe
// multipathing), and, whatever they report, names beginning with loop, ram, zram, dm-, md, sr or
// nbd.
//
// Their order, so that disk 0 stays the same disk from boot to boot: kernel names such as sda
// and nvme0n1 follow the order in which the devices were probed, which may change, so the disks
// are ordered by where they sit: first the disks not attached through USB (external drives come
// and go), then by the sysfs path of the disk's device (PCI slot, controller port, target), its
// runs of digits compared by value, then by name.
//
// Serial number: the first of device/serial (NVMe, MMC), serial (virtio) and the unit serial
// number page, device/vpd_pg80 (SCSI and SATA: a 4-byte header holding the page length in bytes
// 2 and 3, then the serial number), that gives a text that is not empty. The text is kept as the
// device reports it, leading and trailing blanks included; only the line end that sysfs adds to
// its text attributes is removed, and a page is cut at its first zero byte.

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "linux_sysfs.h"
#include "platform/platform.h"

namespace {

constexpr std::size_t MAX_DISKS = 64;
constexpr std::size_t DISK_NAME_SIZE = NAME_MAX + 1;
constexpr std::size_t DEVICE_PATH_SIZE = 512;
constexpr std::size_t SERIAL_SIZE = 512;

// The layout of the system's STORAGE_DEVICE_DESCRIPTOR: Version, Size, four bytes of device
// type and flags, then the offsets of the vendor, product, revision and serial texts, the bus
// type and the raw properties' length; 40 bytes with its padding.
constexpr std::size_t DESCRIPTOR_VERSION_POSITION = 0;
constexpr std::size_t DESCRIPTOR_SIZE_POSITION = 4;
constexpr std::size_t DESCRIPTOR_SIZE = 40;
static_assert(STORAGE_SERIAL_OFFSET_POSITION + 4 <= DESCRIPTOR_SIZE);

struct Disk {
    char name[DISK_NAME_SIZE];
    char device_path[DEVICE_PATH_SIZE];
    bool usb;
};

Disk disks[MAX_DISKS];
Disk opened_disk;

constexpr const char* NOT_DISKS[] = {"loop", "ram", "zram", "dm-", "md", "sr", "nbd"};

bool starts_with(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Formats "block/<name>/<leaf>" under the root.
int disk_path(char* path, std::size_t size, const char* name, const char* leaf)
{
    char folder[PATH_MAX / 4];
    char relative[PATH_MAX / 4];
    return linux_entry_path(folder, sizeof folder, "block", name) != 0 &&
                   linux_entry_path(relative, sizeof relative, folder, leaf) != 0 &&
                   linux_sysfs_path(path, size, relative) != 0
               ? 1
               : 0;
}

// The disk being read: its name and the open block folder that lists it.
struct Entry {
    int folder;
    const char* name;
};

bool attribute_is_one(const Entry& entry, const char* leaf)
{
    char path[PATH_MAX / 4];
    char text[16];
    return linux_entry_path(path, sizeof path, entry.name, leaf) != 0 &&
           linux_read_attribute_at(entry.folder, path, text, sizeof text) != 0 && std::strcmp(text, "1") == 0;
}

// A path component "usb" followed by digits is a USB bus (its root hub).
bool through_usb(const char* path)
{
    for (const char* at = std::strstr(path, "/usb"); at != nullptr; at = std::strstr(at + 1, "/usb")) {
        const char* digits = at + 4;
        const char* end = digits;
        while (*end >= '0' && *end <= '9') {
            ++end;
        }
        if (end != digits && (*end == '/' || *end == '\0')) {
            return true;
        }
    }
    return false;
}

// Follows the relative link text text from the folder path (size bytes, *used long): "." and
// empty components change nothing, ".." drops the last component, any other is added. Returns 0
// when the text is absolute, climbs to or above path's first floor bytes or does not fit.
int follow_link_text(char* path, std::size_t size, std::size_t* used, std::size_t floor, const char* text)
{
    if (text[0] == '/') {
        return 0;
    }
    while (*text != '\0') {
        const char* end = std::strchr(text, '/');
        const std::size_t length = end == nullptr ? std::strlen(text) : static_cast<std::size_t>(end - text);
        if (length == 2 && text[0] == '.' && text[1] == '.') {
            if (*used <= floor) {
                return 0;
            }
            while (*used > floor && path[*used - 1] != '/') {
                --*used;
            }
            if (*used > floor) {
                --*used;  // the separator before the dropped component
            }
            path[*used] = '\0';
        } else if (length != 0 && !(length == 1 && text[0] == '.')) {
            if (*used + 1 + length >= size) {
                return 0;
            }
            path[(*used)++] = '/';
            std::memcpy(path + *used, text, length);
            *used += length;
            path[*used] = '\0';
        }
        text += length;
        if (*text == '/') {
            ++text;
        }
    }
    return 1;
}

// The absolute path of the disk's device folder, as realpath gives it, from the link texts
// alone where the tree has the shape of sysfs: the disk's entry block/NAME is a link to its
// folder under devices/ ("../devices/pci0000:00/.../block/sda"), whose device link points up to
// the device ("../../../0:0:0:0"), and the folders on the way are folders, not links. Taking the
// ".." out of the two texts then gives the path that realpath finds by reading one link for each
// of its components. Returns 1, 0 when the device is not there, and -1 when the tree has another
// shape (NAME a folder, an absolute link text, a path that does not fit) or device_text is null.
int device_path_from_links(const Entry& entry, const char* link_path, const char* device_text, char* path,
                           std::size_t size)
{
    if (device_text == nullptr) {
        return -1;
    }
    char entry_text[PATH_MAX];
    const ssize_t entry_length = readlinkat(entry.folder, entry.name, entry_text, sizeof entry_text);
    if (entry_length <= 0 || static_cast<std::size_t>(entry_length) >= sizeof entry_text) {
        return -1;
    }
    entry_text[entry_length] = '\0';
    std::size_t used = 0;
    path[0] = '\0';
    if (linux_append(path, size, &used, linux_sysfs_root()) == 0) {
        return -1;
    }
    const std::size_t floor = used;
    if (linux_append(path, size, &used, "/block") == 0 ||
        follow_link_text(path, size, &used, floor, entry_text) == 0 ||
        follow_link_text(path, size, &used, floor, device_text) == 0) {
        return -1;
    }
    // realpath fails where the link leads nowhere.
    struct stat status {};
    return fstatat(entry.folder, link_path, &status, 0) == 0 ? 1 : 0;
}

int device_path(const Entry& entry, const char* link_path, const char* device_text, char* path, std::size_t size)
{
    const int from_links = device_path_from_links(entry, link_path, device_text, path, size);
    if (from_links >= 0) {
        return from_links;
    }
    char full_path[PATH_MAX];
    char resolved[PATH_MAX];
    if (disk_path(full_path, sizeof full_path, entry.name, "device") == 0 ||
        realpath(full_path, resolved) == nullptr || std::strlen(resolved) >= size) {
        return 0;
    }
    std::memcpy(path, resolved, std::strlen(resolved) + 1);
    return 1;
}

int read_disk(const Entry& entry, Disk* disk)
{
    const std::size_t length = std::strlen(entry.name);
    if (length >= sizeof disk->name) {
        return 0;
    }
    for (const char* prefix : NOT_DISKS) {
        if (starts_with(entry.name, prefix)) {
            return 0;
        }
    }
    // Reading the device link's text also tells that it is a link (or fails).
    char link_path[PATH_MAX / 4];
    char device_text[PATH_MAX];
    const ssize_t device_length = linux_entry_path(link_path, sizeof link_path, entry.name, "device") != 0
                                      ? readlinkat(entry.folder, link_path, device_text, sizeof device_text)
                                      : -1;
    if (device_length <= 0 || attribute_is_one(entry, "removable") || attribute_is_one(entry, "hidden")) {
        return 0;
    }
    // A text that fills the buffer may be cut short; realpath then finds the path.
    const bool whole = static_cast<std::size_t>(device_length) < sizeof device_text;
    if (whole) {
        device_text[device_length] = '\0';
    }
    if (device_path(entry, link_path, whole ? device_text : nullptr, disk->device_path,
                    sizeof disk->device_path) == 0) {
        return 0;
    }
    std::memcpy(disk->name, entry.name, length + 1);
    disk->usb = through_usb(disk->device_path);
    return 1;
}

bool comes_before(const Disk& left, const Disk& right)
{
    if (left.usb != right.usb) {
        return !left.usb;
    }
    const int order = linux_natural_compare(left.device_path, right.device_path);
    if (order != 0) {
        return order < 0;
    }
    return linux_natural_compare(left.name, right.name) < 0;
}

// Fills disks[] in their order; more disks than it holds are left out, the last in order.
std::size_t collect_disks()
{
    DIR* folder = linux_open_folder("block");
    if (folder == nullptr) {
        return 0;
    }
    std::size_t found = 0;
    for (const dirent* entry = readdir(folder); entry != nullptr; entry = readdir(folder)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        Disk disk;
        if (read_disk(Entry{dirfd(folder), entry->d_name}, &disk) == 0) {
            continue;
        }
        std::size_t at = found;
        while (at > 0 && comes_before(disk, disks[at - 1])) {
            --at;
        }
        if (at >= MAX_DISKS) {
            continue;
        }
        const std::size_t last = found < MAX_DISKS ? found : MAX_DISKS - 1;
        for (std::size_t i = last; i > at; --i) {
            disks[i] = disks[i - 1];
        }
        disks[at] = disk;
        if (found < MAX_DISKS) {
            ++found;
        }
    }
    closedir(folder);
    return found;
}

int read_text_serial(const char* name, const char* leaf, char* serial)
{
    char path[PATH_MAX];
    return disk_path(path, sizeof path, name, leaf) != 0 &&
                   linux_read_attribute(path, serial, SERIAL_SIZE) != 0 && serial[0] != '\0'
               ? 1
               : 0;
}

int read_page_serial(const char* name, char* serial)
{
    char path[PATH_MAX];
    char page[SERIAL_SIZE];
    std::size_t got = 0;
    if (disk_path(path, sizeof path, name, "device/vpd_pg80") == 0 ||
        linux_read_file(path, page, sizeof page, &got) == 0 || got < 4) {
        return 0;
    }
    const std::size_t page_length = static_cast<std::size_t>(static_cast<unsigned char>(page[2])) << 8 |
                                    static_cast<unsigned char>(page[3]);
    const std::size_t length = got - 4 < page_length ? got - 4 : page_length;
    std::memcpy(serial, page + 4, length);
    serial[length] = '\0';
    // The text ends at its first zero byte, padding included.
    return serial[0] != '\0' ? 1 : 0;
}

void store_word(std::uint8_t* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

}  // namespace

int platform_open_disk(std::uint32_t index, DiskHandle* handle)
{
    const std::size_t count = collect_disks();
    if (index >= count) {
        return 0;
    }
    opened_disk = disks[index];
    *handle = &opened_disk;
    return 1;
}

int platform_query_storage(DiskHandle handle, std::uint8_t* answer, std::uint32_t size, std::uint32_t* returned)
{
    if (handle == nullptr) {
        return 0;
    }
    const Disk* disk = static_cast<const Disk*>(handle);
    char serial[SERIAL_SIZE];
    if (read_text_serial(disk->name, "device/serial", serial) == 0 &&
        read_text_serial(disk->name, "serial", serial) == 0 && read_page_serial(disk->name, serial) == 0) {
        return 0;
    }
    const std::size_t total = DESCRIPTOR_SIZE + std::strlen(serial) + 1;
    if (total > size) {
        return 0;
    }
    std::memset(answer, 0, DESCRIPTOR_SIZE);
    store_word(answer + DESCRIPTOR_VERSION_POSITION, DESCRIPTOR_SIZE);
    store_word(answer + DESCRIPTOR_SIZE_POSITION, static_cast<std::uint32_t>(total));
    store_word(answer + STORAGE_SERIAL_OFFSET_POSITION, DESCRIPTOR_SIZE);
    std::memcpy(answer + DESCRIPTOR_SIZE, serial, total - DESCRIPTOR_SIZE);
    *returned = static_cast<std::uint32_t>(total);
    return 1;
}

void platform_close_disk(DiskHandle) {}
