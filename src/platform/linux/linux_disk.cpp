// The physical disks and their serial numbers, read from sysfs (block).
//
// Which entries of block/ are physical whole disks: those with a `device` link (partitions are
// not listed there, and loop, ram, zram, dm-, md and nbd devices have none), leaving out optical
// drives (sr), removable media (`removable` is 1) and hidden disks (the per-path disks of NVMe
// multipathing), and, whatever they report, names beginning with loop, ram, zram, dm-, md, sr or
// nbd.
//
// Their order, so that disk 0 stays the same disk from boot to boot: first the disk that holds
// the root file system, found by following the device of "/" (for btrfs, the device that the
// mount table names for it) through partitions, device-mapper (LVM, dm-crypt) and md down to
// the whole disks (the first of them in the order below when there are several); a container's
// overlay or a network root has none. Then the
// rest by where they sit: kernel names such as sda and nvme0n1 follow the order in which the
// devices were probed, which may change, so first the disks not attached through USB (external
// drives come and go), then by the sysfs path of the disk's device (PCI slot, controller port,
// target), its runs of digits compared by value, then by name.
//
// Serial number: the first of device/serial (NVMe, MMC), serial (virtio) and the unit serial
// number page, device/vpd_pg80 (SCSI and SATA: a 4-byte header holding the page length in bytes
// 2 and 3, then the serial number), that gives a text that is not blank. The kernel pads NVMe and
// many SATA serials with blanks to 20 characters; leading and trailing blanks are removed, so
// the characters that identify the disk are the ones kept. A page is cut at its first zero
// byte. A disk with none of them answers the query without a serial number. A serial longer
// than the answer holds keeps its end, which is the part that counts.
//
// A failure to read any of this, other than an entry that does not exist, fails the disk with
// the system's error number: a disk skipped because its attribute could not be read would make
// another disk the first.

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <cstring>

#include "linux_sysfs.h"
#include "platform/platform.h"

namespace {

constexpr std::size_t MAX_DISKS = 64;
// A path below a listed entry: its name and a short leaf.
constexpr std::size_t LEAF_PATH_SIZE = NAME_MAX + 64;
constexpr std::size_t DISK_NAME_SIZE = NAME_MAX + 1;
constexpr std::size_t DEVICE_PATH_SIZE = 512;
// A sysfs attribute holds at most a page; the unit serial number page has a 4-byte header.
constexpr std::size_t SERIAL_SIZE = 4096 + 4 + 1;
constexpr std::size_t MODEL_SIZE = 128;
// The root's chain of devices: how deep it is followed and how many whole disks it may end in.
constexpr int MAX_STACK_DEPTH = 8;
constexpr std::size_t MAX_ROOT_DISKS = 16;

// The layout of the system's STORAGE_DEVICE_DESCRIPTOR: Version, Size, four bytes of device
// type and flags, then the offsets of the vendor, product, revision and serial texts, the bus
// type and the raw properties' length; 40 bytes with its padding.
constexpr std::size_t DESCRIPTOR_VERSION_POSITION = 0;
constexpr std::size_t DESCRIPTOR_SIZE_POSITION = 4;
constexpr std::size_t DESCRIPTOR_SIZE = 40;
static_assert(STORAGE_SERIAL_OFFSET_POSITION + 4 <= DESCRIPTOR_SIZE);
static_assert(STORAGE_PRODUCT_OFFSET_POSITION + 4 <= DESCRIPTOR_SIZE);

struct Disk {
    char name[DISK_NAME_SIZE];
    char device_path[DEVICE_PATH_SIZE];
    bool usb;
};

Disk disks[MAX_DISKS];
Disk opened_disk;
std::uint32_t disk_error;

// The whole disks under the root file system.
char root_disks[MAX_ROOT_DISKS][DISK_NAME_SIZE];
std::size_t root_disk_count;

constexpr const char* NOT_DISKS[] = {"loop", "ram", "zram", "dm-", "md", "sr", "nbd"};

bool starts_with(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Formats "block/<name>/<leaf>" under the root.
int disk_path(char* path, std::size_t size, const char* name, const char* leaf)
{
    static char relative[PATH_MAX / 4];
    std::size_t used = 0;
    relative[0] = '\0';
    return linux_append(relative, sizeof relative, &used, "block/") != 0 &&
                   linux_append(relative, sizeof relative, &used, name) != 0 &&
                   linux_append(relative, sizeof relative, &used, "/") != 0 &&
                   linux_append(relative, sizeof relative, &used, leaf) != 0 &&
                   linux_sysfs_path(path, size, relative) != 0
               ? 1
               : 0;
}

// The disk being read: its name and the open block folder that lists it.
struct Entry {
    int folder;
    const char* name;
};

// Whether the attribute holds "1"; an attribute that is not there does not.
int attribute_is_one(const Entry& entry, const char* leaf, bool* one)
{
    char path[LEAF_PATH_SIZE];
    char text[16];
    *one = false;
    if (linux_entry_path(path, sizeof path, entry.name, leaf) == 0) {
        return linux_read_outcome(ENAMETOOLONG);
    }
    const int outcome = linux_read_attribute_at(entry.folder, path, text, sizeof text);
    *one = outcome == LINUX_READ_DONE && std::strcmp(text, "1") == 0;
    return outcome;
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

// The absolute path of the disk's device folder, as realpath gives it, from the link texts
// alone where the tree has the shape of sysfs: the disk's entry block/NAME is a link to its
// folder under devices/ ("../devices/pci0000:00/.../block/sda"), whose device link points up to
// the device ("../../../0:0:0:0"), and the folders on the way are folders, not links. Taking the
// ".." out of the two texts then gives the path that realpath finds by reading one link for each
// of its components. Answers a read outcome, or 2 when the tree has another shape (NAME a
// folder, an absolute link text, a path that does not fit) or device_text is null.
constexpr int OTHER_SHAPE = 2;
int device_path_from_links(const Entry& entry, const char* link_path, const char* device_text, char* path,
                           std::size_t size)
{
    if (device_text == nullptr) {
        return OTHER_SHAPE;
    }
    static char entry_text[PATH_MAX];
    const int outcome = linux_link_text_at(entry.folder, entry.name, entry_text, sizeof entry_text);
    if (outcome == LINUX_READ_FAILED) {
        return outcome;
    }
    if (outcome == LINUX_READ_ABSENT) {
        return OTHER_SHAPE;
    }
    std::size_t used = 0;
    path[0] = '\0';
    if (linux_append(path, size, &used, linux_sysfs_root()) == 0) {
        return OTHER_SHAPE;
    }
    const std::size_t floor = used;
    if (linux_append(path, size, &used, "/block") == 0 ||
        linux_follow_link_text(path, size, &used, floor, entry_text) == 0 ||
        linux_follow_link_text(path, size, &used, floor, device_text) == 0) {
        return OTHER_SHAPE;
    }
    // realpath fails where the link leads nowhere.
    return linux_exists_at(entry.folder, link_path, true);
}

int device_path(const Entry& entry, const char* link_path, const char* device_text, char* path, std::size_t size)
{
    const int from_links = device_path_from_links(entry, link_path, device_text, path, size);
    if (from_links != OTHER_SHAPE) {
        return from_links;
    }
    static char full_path[PATH_MAX];
    static char resolved[PATH_MAX];
    if (disk_path(full_path, sizeof full_path, entry.name, "device") == 0) {
        return linux_read_outcome(ENAMETOOLONG);
    }
    const int outcome = linux_real_path(full_path, resolved);
    if (outcome != LINUX_READ_DONE) {
        return outcome;
    }
    if (std::strlen(resolved) >= size) {
        return linux_read_outcome(ENAMETOOLONG);
    }
    std::memcpy(path, resolved, std::strlen(resolved) + 1);
    return LINUX_READ_DONE;
}

int read_disk(const Entry& entry, Disk* disk)
{
    const std::size_t length = std::strlen(entry.name);
    if (length >= sizeof disk->name) {
        return LINUX_READ_ABSENT;
    }
    for (const char* prefix : NOT_DISKS) {
        if (starts_with(entry.name, prefix)) {
            return LINUX_READ_ABSENT;
        }
    }
    // Reading the device link's text also tells that it is a link.
    char link_path[LEAF_PATH_SIZE];
    static char device_text[PATH_MAX];
    if (linux_entry_path(link_path, sizeof link_path, entry.name, "device") == 0) {
        return linux_read_outcome(ENAMETOOLONG);
    }
    int outcome = linux_link_text_at(entry.folder, link_path, device_text, sizeof device_text);
    // A text too long for the buffer leaves the path to realpath.
    const bool whole = outcome == LINUX_READ_DONE;
    if (outcome == LINUX_READ_FAILED && linux_read_error() == ENAMETOOLONG) {
        outcome = LINUX_READ_DONE;
    }
    if (outcome != LINUX_READ_DONE) {
        return outcome;
    }
    for (const char* leaf : {"removable", "hidden"}) {
        bool one = false;
        outcome = attribute_is_one(entry, leaf, &one);
        if (outcome == LINUX_READ_FAILED) {
            return outcome;
        }
        if (one) {
            return LINUX_READ_ABSENT;
        }
    }
    outcome = device_path(entry, link_path, whole ? device_text : nullptr, disk->device_path,
                          sizeof disk->device_path);
    if (outcome != LINUX_READ_DONE) {
        return outcome;
    }
    std::memcpy(disk->name, entry.name, length + 1);
    disk->usb = through_usb(disk->device_path);
    return LINUX_READ_DONE;
}

bool is_root_disk(const Disk& disk)
{
    for (std::size_t i = 0; i < root_disk_count; ++i) {
        if (std::strcmp(root_disks[i], disk.name) == 0) {
            return true;
        }
    }
    return false;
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

void add_root_disk(const char* name)
{
    for (std::size_t i = 0; i < root_disk_count; ++i) {
        if (std::strcmp(root_disks[i], name) == 0) {
            return;
        }
    }
    if (root_disk_count < MAX_ROOT_DISKS && std::strlen(name) < DISK_NAME_SIZE) {
        std::memcpy(root_disks[root_disk_count++], name, std::strlen(name) + 1);
    }
}

// The last and the second-last component of a link text ("sda2" and "sda" of
// "../../devices/.../block/sda/sda2").
void last_components(const char* text, const char** last, std::size_t* last_length, const char** parent,
                     std::size_t* parent_length)
{
    const char* end = text + std::strlen(text);
    const char* slash = end;
    while (slash > text && slash[-1] != '/') {
        --slash;
    }
    *last = slash;
    *last_length = static_cast<std::size_t>(end - slash);
    const char* parent_end = slash > text ? slash - 1 : text;
    const char* parent_start = parent_end;
    while (parent_start > text && parent_start[-1] != '/') {
        --parent_start;
    }
    *parent = parent_start;
    *parent_length = static_cast<std::size_t>(parent_end - parent_start);
}

// Follows the block device whose folder is relative (a link under the sysfs root, such as
// "dev/block/259:3" or "class/block/sda2") down to the whole disks it rests on.
int follow_block_device(const char* relative, int depth)
{
    if (depth > MAX_STACK_DEPTH) {
        return LINUX_READ_DONE;
    }
    // The buffers that are done with before the call for the next layer are shared by all
    // layers, so a deep stack of devices needs little of the process's stack.
    static char path[PATH_MAX];
    static char text[PATH_MAX];
    static char leaf[PATH_MAX];
    if (linux_sysfs_path(path, sizeof path, relative) == 0) {
        return linux_read_outcome(ENAMETOOLONG);
    }
    int outcome = linux_link_text_at(AT_FDCWD, path, text, sizeof text);
    if (outcome != LINUX_READ_DONE) {
        return outcome;
    }
    const char* last = nullptr;
    const char* parent = nullptr;
    std::size_t last_length = 0;
    std::size_t parent_length = 0;
    last_components(text, &last, &last_length, &parent, &parent_length);
    char name[DISK_NAME_SIZE] = "";
    char parent_name[DISK_NAME_SIZE] = "";
    if (last_length < sizeof name) {
        std::memcpy(name, last, last_length);
        name[last_length] = '\0';
    }
    if (parent_length < sizeof parent_name) {
        std::memcpy(parent_name, parent, parent_length);
        parent_name[parent_length] = '\0';
    }
    if (linux_entry_path(leaf, sizeof leaf, path, "partition") == 0) {
        return linux_read_outcome(ENAMETOOLONG);
    }
    outcome = linux_exists_at(AT_FDCWD, leaf, true);
    if (outcome == LINUX_READ_FAILED) {
        return outcome;
    }
    if (outcome == LINUX_READ_DONE) {
        // A partition's folder lies in its disk's folder, and that disk may itself be made of
        // others (a partition of an md array).
        char next[LEAF_PATH_SIZE];
        if (parent_name[0] == '\0' || linux_entry_path(next, sizeof next, "class/block", parent_name) == 0) {
            return LINUX_READ_DONE;
        }
        return follow_block_device(next, depth + 1);
    }
    // A device-mapper or md device names the devices it is made of in slaves/.
    std::size_t used = 0;
    leaf[0] = '\0';
    if (linux_append(leaf, sizeof leaf, &used, relative) == 0 || linux_append(leaf, sizeof leaf, &used, "/slaves") == 0) {
        return linux_read_outcome(ENAMETOOLONG);
    }
    DIR* folder = nullptr;
    outcome = linux_open_folder(leaf, &folder);
    if (outcome == LINUX_READ_FAILED) {
        return outcome;
    }
    bool any = false;
    if (outcome == LINUX_READ_DONE) {
        for (;;) {
            const dirent* entry = nullptr;
            outcome = linux_next_entry(folder, &entry);
            if (outcome != LINUX_READ_DONE || entry == nullptr) {
                break;
            }
            any = true;
            char next[LEAF_PATH_SIZE];
            if (linux_entry_path(next, sizeof next, "class/block", entry->d_name) == 0) {
                outcome = linux_read_outcome(ENAMETOOLONG);
                break;
            }
            outcome = follow_block_device(next, depth + 1);
            if (outcome == LINUX_READ_FAILED) {
                break;
            }
        }
        closedir(folder);
        if (outcome == LINUX_READ_FAILED) {
            return outcome;
        }
    }
    if (!any && name[0] != '\0') {
        add_root_disk(name);
    }
    return LINUX_READ_DONE;
}

// Finds the whole disks under the root file system; none when its device is no block device.
int find_root_disks()
{
    root_disk_count = 0;
    char numbers[32];
    const int outcome = linux_root_device(numbers, sizeof numbers);
    if (outcome != LINUX_READ_DONE) {
        return outcome;
    }
    char relative[64];
    if (linux_entry_path(relative, sizeof relative, "dev/block", numbers) == 0) {
        return LINUX_READ_DONE;
    }
    return follow_block_device(relative, 0);
}

// Fills disks[] in their order; more disks than it holds are left out, the last in order.
int collect_disks(std::size_t* count)
{
    *count = 0;
    DIR* folder = nullptr;
    int outcome = linux_open_folder("block", &folder);
    if (outcome != LINUX_READ_DONE) {
        return outcome;
    }
    std::size_t found = 0;
    for (;;) {
        const dirent* entry = nullptr;
        outcome = linux_next_entry(folder, &entry);
        if (outcome != LINUX_READ_DONE || entry == nullptr) {
            break;
        }
        static Disk disk;
        outcome = read_disk(Entry{dirfd(folder), entry->d_name}, &disk);
        if (outcome == LINUX_READ_FAILED) {
            break;
        }
        if (outcome == LINUX_READ_ABSENT) {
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
    if (outcome == LINUX_READ_FAILED) {
        return outcome;
    }
    outcome = find_root_disks();
    if (outcome == LINUX_READ_FAILED) {
        return outcome;
    }
    // The first root disk in the order moves to the front; the others keep their places.
    for (std::size_t i = 0; i < found; ++i) {
        if (is_root_disk(disks[i])) {
            const Disk chosen = disks[i];
            for (std::size_t j = i; j > 0; --j) {
                disks[j] = disks[j - 1];
            }
            disks[0] = chosen;
            break;
        }
    }
    *count = found;
    return LINUX_READ_DONE;
}

// Reads the disk's attribute leaf into text (size bytes); *length its length.
int read_disk_file(const char* name, const char* leaf, char* text, std::size_t size, std::size_t* length)
{
    static char path[PATH_MAX];
    if (disk_path(path, sizeof path, name, leaf) == 0) {
        return linux_read_outcome(ENAMETOOLONG);
    }
    return linux_read_file_at(AT_FDCWD, path, text, size, length);
}

// Removes leading and trailing blanks (spaces, tabs and the line end) in place.
void strip_blanks(char* text)
{
    std::size_t start = 0;
    while (text[start] == ' ' || text[start] == '\t' || text[start] == '\n') {
        ++start;
    }
    std::size_t end = std::strlen(text);
    while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\n')) {
        --end;
    }
    std::memmove(text, text + start, end - start);
    text[end - start] = '\0';
}

int read_text_serial(const char* name, const char* leaf, char* serial)
{
    std::size_t length = 0;
    const int outcome = read_disk_file(name, leaf, serial, SERIAL_SIZE, &length);
    if (outcome != LINUX_READ_DONE) {
        return outcome;
    }
    strip_blanks(serial);
    return serial[0] != '\0' ? LINUX_READ_DONE : LINUX_READ_ABSENT;
}

int read_page_serial(const char* name, char* serial)
{
    static char page[SERIAL_SIZE];
    std::size_t got = 0;
    const int outcome = read_disk_file(name, "device/vpd_pg80", page, sizeof page, &got);
    if (outcome != LINUX_READ_DONE) {
        return outcome;
    }
    if (got < 4) {
        return LINUX_READ_ABSENT;
    }
    const std::size_t page_length = static_cast<std::size_t>(static_cast<unsigned char>(page[2])) << 8 |
                                    static_cast<unsigned char>(page[3]);
    const std::size_t length = got - 4 < page_length ? got - 4 : page_length;
    std::memcpy(serial, page + 4, length);
    serial[length] = '\0';
    // The text ends at its first zero byte, padding included.
    strip_blanks(serial);
    return serial[0] != '\0' ? LINUX_READ_DONE : LINUX_READ_ABSENT;
}

// The serial number into serial (SERIAL_SIZE bytes): done, absent (none reported) or failed.
int read_serial(const char* name, char* serial)
{
    int outcome = read_text_serial(name, "device/serial", serial);
    if (outcome == LINUX_READ_ABSENT) {
        outcome = read_text_serial(name, "serial", serial);
    }
    if (outcome == LINUX_READ_ABSENT) {
        outcome = read_page_serial(name, serial);
    }
    return outcome;
}

void store_word(std::uint8_t* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

std::uint32_t failed_with(int error)
{
    disk_error = static_cast<std::uint32_t>(error != 0 ? error : EIO);
    return 0;
}

}  // namespace

std::uint32_t platform_disk_error() { return disk_error; }

int platform_open_disk(std::uint32_t index, DiskHandle* handle)
{
    disk_error = 0;
    std::size_t count = 0;
    const int outcome = collect_disks(&count);
    if (outcome == LINUX_READ_FAILED) {
        return static_cast<int>(failed_with(linux_read_error()));
    }
    if (index >= count) {
        return 0;
    }
    opened_disk = disks[index];
    *handle = &opened_disk;
    return 1;
}

void platform_disk_name(DiskHandle handle, char* name, std::size_t size)
{
    if (size == 0) {
        return;
    }
    name[0] = '\0';
    if (handle == nullptr) {
        return;
    }
    const Disk* disk = static_cast<const Disk*>(handle);
    const std::size_t length = std::strlen(disk->name);
    const std::size_t kept = length < size - 1 ? length : size - 1;
    std::memcpy(name, disk->name, kept);
    name[kept] = '\0';
}

int platform_query_storage(DiskHandle handle, std::uint8_t* answer, std::uint32_t size, std::uint32_t* returned)
{
    disk_error = 0;
    if (handle == nullptr) {
        return 0;
    }
    const Disk* disk = static_cast<const Disk*>(handle);
    static char serial[SERIAL_SIZE];
    const int serial_outcome = read_serial(disk->name, serial);
    if (serial_outcome == LINUX_READ_FAILED) {
        return static_cast<int>(failed_with(linux_read_error()));
    }
    if (serial_outcome == LINUX_READ_ABSENT) {
        serial[0] = '\0';
    }
    char model[MODEL_SIZE];
    std::size_t model_length = 0;
    const int model_outcome = read_disk_file(disk->name, "device/model", model, sizeof model, &model_length);
    if (model_outcome == LINUX_READ_FAILED) {
        return static_cast<int>(failed_with(linux_read_error()));
    }
    if (model_outcome == LINUX_READ_ABSENT) {
        model[0] = '\0';
    }
    strip_blanks(model);
    if (size < DESCRIPTOR_SIZE + 1) {
        return 0;
    }
    // The texts follow the descriptor: the model when the device has one, then the serial. What
    // does not fit is left out, the model first and then the start of the serial.
    const std::size_t room = size - DESCRIPTOR_SIZE;
    const std::size_t serial_length = std::strlen(serial);
    const std::size_t serial_kept = serial_length < room ? serial_length : room - 1;
    const std::size_t model_length_kept = std::strlen(model);
    const bool with_model = model_length_kept > 0 && model_length_kept + 1 + serial_kept + 1 <= room;
    std::memset(answer, 0, DESCRIPTOR_SIZE);
    std::size_t at = DESCRIPTOR_SIZE;
    if (with_model) {
        store_word(answer + STORAGE_PRODUCT_OFFSET_POSITION, static_cast<std::uint32_t>(at));
        std::memcpy(answer + at, model, model_length_kept + 1);
        at += model_length_kept + 1;
    }
    if (serial_length > 0) {
        store_word(answer + STORAGE_SERIAL_OFFSET_POSITION, static_cast<std::uint32_t>(at));
        std::memcpy(answer + at, serial + (serial_length - serial_kept), serial_kept + 1);
        at += serial_kept + 1;
    }
    store_word(answer + DESCRIPTOR_VERSION_POSITION, DESCRIPTOR_SIZE);
    store_word(answer + DESCRIPTOR_SIZE_POSITION, static_cast<std::uint32_t>(at));
    *returned = static_cast<std::uint32_t>(at);
    return 1;
}

void platform_close_disk(DiskHandle) {}
