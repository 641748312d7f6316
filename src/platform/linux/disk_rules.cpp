// The disk rules of the Linux layer.
//
// Which entries of block/ are physical whole disks: those with a `device` link (partitions are
// not listed there, and loop, ram, zram, dm-, md and nbd devices have none), leaving out optical
// drives (sr), removable media (`removable` is 1) and hidden disks (the per-path disks of NVMe
// multipathing), and, whatever they report, names beginning with loop, ram, zram, dm-, md, sr or
// nbd.
//
// Which is disk 0, so that it stays the same disk from boot to boot: the disk that holds the root
// file system, found by following the device of "/" (root_device.h) through partitions,
// device-mapper (LVM, dm-crypt) and md down to the whole disks (the first of them in the order
// below when there are several), however many disks the machine has. A "/" that rests on no
// disk (a container's overlay, tmpfs, a network root) has none, and disk 0 is then the first in
// the order below.
//
// The order of the others: kernel names such as sda and nvme0n1 follow the order in which the
// devices were probed, which may change, so first the disks not attached through USB (external
// drives come and go), then by the sysfs path of the disk's device (PCI slot, controller port,
// target), its runs of digits compared by value, then by name.
//
// Serial number: the first of device/serial (NVMe, MMC), serial (virtio) and the unit serial
// number page, device/vpd_pg80 (SCSI and SATA: a 4-byte header holding the page length in bytes
// 2 and 3, then the serial number), that gives a text that is not blank. The kernel pads NVMe and
// many SATA serials with blanks to 20 characters; leading and trailing blanks are removed, so
// the characters that identify the disk are the ones kept. A page is cut at its first zero
// byte. A disk with none of them has no serial number.
//
// What is an error: a failure to read any of this, other than an entry that does not exist,
// fails with the system's error number, since a disk skipped because its attribute could not be
// read would make another disk the first. A missing block/ (no sysfs) is such a failure, as a
// missing class/net is for the adapters: it says nothing about the disks. So is a "/" whose
// device could not be told (root_device.h), and a root device that sysfs does not list: either
// would let the order choose another disk than the one that holds the system.

#include "disk_rules.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "linux_sysfs.h"
#include "root_device.h"

namespace {

constexpr const char* NOT_DISKS[] = {"loop", "ram", "zram", "dm-", "md", "sr", "nbd"};
// A path below a listed entry: its name and a short leaf.
constexpr std::size_t LEAF_PATH_SIZE = LINUX_DISK_NAME_SIZE + 64;
// A link text within sysfs; a longer one is left to realpath.
constexpr std::size_t LINK_TEXT_SIZE = 1024;
// The root's chain of devices: how deep it is followed and how many whole disks it may end in.
constexpr int MAX_STACK_DEPTH = 8;
constexpr std::size_t MAX_ROOT_DISKS = 16;

// The path of the file being read, the sysfs root in it. One for every read, each done with it
// before the next: the process's stack may be small, and a deep stack of devices is followed
// through it.
char scratch_path[PATH_MAX];

// The whole disks under the root file system.
char root_disks[MAX_ROOT_DISKS][LINUX_DISK_NAME_SIZE];
std::size_t root_disk_count;

// The last disk 0 found under "/", with its proof read before the rest of it. The kernel fixes a
// disk's device, and whether it is removable or hidden, when it adds the disk; a new disk, or a
// new medium in a drive, gets a new sequence number.
struct KeptRootDisk {
    bool valid;
    unsigned tree;  // the sysfs tree it was read from
    LinuxDisk disk;
};
KeptRootDisk kept_root;

bool starts_with(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Formats "block/<name>/<leaf>" under the root.
int disk_path(char* path, std::size_t size, const char* name, const char* leaf)
{
    char relative[LEAF_PATH_SIZE + 8];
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
    char entry_text[LINK_TEXT_SIZE];
    const int outcome = linux_link_text_at(entry.folder, entry.name, entry_text, sizeof entry_text);
    if (outcome == LINUX_READ_FAILED && linux_read_error() == ENAMETOOLONG) {
        return OTHER_SHAPE;
    }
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
    static char resolved[PATH_MAX];
    if (disk_path(scratch_path, sizeof scratch_path, entry.name, "device") == 0) {
        return linux_read_outcome(ENAMETOOLONG);
    }
    const int outcome = linux_real_path(scratch_path, resolved);
    if (outcome != LINUX_READ_DONE) {
        return outcome;
    }
    if (std::strlen(resolved) >= size) {
        return linux_read_outcome(ENAMETOOLONG);
    }
    std::memcpy(path, resolved, std::strlen(resolved) + 1);
    return LINUX_READ_DONE;
}

bool named_not_disk(const char* name)
{
    for (const char* prefix : NOT_DISKS) {
        if (starts_with(name, prefix)) {
            return true;
        }
    }
    return std::strlen(name) >= LINUX_DISK_NAME_SIZE;
}

// Reads the entry as a disk: LINUX_READ_ABSENT when it is none by the rules above.
int read_disk(const Entry& entry, LinuxDisk* disk)
{
    if (named_not_disk(entry.name)) {
        return LINUX_READ_ABSENT;
    }
    // Reading the device link's text also tells that it is a link.
    char link_path[LEAF_PATH_SIZE];
    char device_text[LINK_TEXT_SIZE];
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
    std::memcpy(disk->name, entry.name, std::strlen(entry.name) + 1);
    disk->usb = through_usb(disk->device_path);
    disk->proven = false;
    return LINUX_READ_DONE;
}

bool comes_before(const LinuxDisk& left, const LinuxDisk& right)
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

bool is_root_disk(const char* name)
{
    for (std::size_t i = 0; i < root_disk_count; ++i) {
        if (std::strcmp(root_disks[i], name) == 0) {
            return true;
        }
    }
    return false;
}

void add_root_disk(const char* name)
{
    if (!is_root_disk(name) && root_disk_count < MAX_ROOT_DISKS && std::strlen(name) < LINUX_DISK_NAME_SIZE) {
        std::memcpy(root_disks[root_disk_count++], name, std::strlen(name) + 1);
    }
}

// The last and the second-last component of a link text ("sda2" and "sda" of
// "../../devices/.../block/sda/sda2"), into name and parent; empty when one does not fit.
void last_components(const char* text, char* name, char* parent)
{
    const char* end = text + std::strlen(text);
    const char* slash = end;
    while (slash > text && slash[-1] != '/') {
        --slash;
    }
    const char* parent_end = slash > text ? slash - 1 : text;
    const char* parent_start = parent_end;
    while (parent_start > text && parent_start[-1] != '/') {
        --parent_start;
    }
    const std::size_t name_length = static_cast<std::size_t>(end - slash);
    const std::size_t parent_length = static_cast<std::size_t>(parent_end - parent_start);
    name[0] = '\0';
    parent[0] = '\0';
    if (name_length < LINUX_DISK_NAME_SIZE) {
        std::memcpy(name, slash, name_length);
        name[name_length] = '\0';
    }
    if (parent_length < LINUX_DISK_NAME_SIZE) {
        std::memcpy(parent, parent_start, parent_length);
        parent[parent_length] = '\0';
    }
}

int follow_block_device(const char* relative, int depth);

// A device-mapper or md device names the devices it is made of in slaves/: follows each.
// *any tells whether it named one.
int follow_members(const char* relative, int depth, bool* any)
{
    *any = false;
    char members[LEAF_PATH_SIZE + 32];
    if (linux_entry_path(members, sizeof members, relative, "slaves") == 0) {
        return linux_read_outcome(ENAMETOOLONG);
    }
    DIR* folder = nullptr;
    int outcome = linux_open_folder(members, &folder);
    if (outcome != LINUX_READ_DONE) {
        return outcome;
    }
    for (;;) {
        const dirent* entry = nullptr;
        outcome = linux_next_entry(folder, &entry);
        if (outcome != LINUX_READ_DONE || entry == nullptr) {
            break;
        }
        *any = true;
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
    return outcome == LINUX_READ_FAILED ? outcome : LINUX_READ_DONE;
}

// Follows the block device whose folder is relative (a link under the sysfs root, such as
// "dev/block/259:3" or "class/block/sda2") down to the whole disks it rests on: a partition to
// its disk, a device made of others to each of them, and a device made of none is a whole disk.
// LINUX_READ_ABSENT when relative is not there.
int follow_block_device(const char* relative, int depth)
{
    if (depth > MAX_STACK_DEPTH) {
        return LINUX_READ_DONE;
    }
    // Done with before the call for the next layer.
    char* const path = scratch_path;
    constexpr std::size_t path_size = sizeof scratch_path;
    static char text[LINK_TEXT_SIZE];
    if (linux_sysfs_path(path, path_size, relative) == 0) {
        return linux_read_outcome(ENAMETOOLONG);
    }
    int outcome = linux_link_text_at(AT_FDCWD, path, text, sizeof text);
    if (outcome != LINUX_READ_DONE) {
        return outcome;
    }
    char name[LINUX_DISK_NAME_SIZE];
    char parent[LINUX_DISK_NAME_SIZE];
    last_components(text, name, parent);
    std::size_t used = std::strlen(path);
    if (linux_append(path, path_size, &used, "/partition") == 0) {
        return linux_read_outcome(ENAMETOOLONG);
    }
    outcome = linux_exists_at(AT_FDCWD, path, true);
    if (outcome == LINUX_READ_FAILED) {
        return outcome;
    }
    if (outcome == LINUX_READ_DONE) {
        // A partition's folder lies in its disk's folder, and that disk may itself be made of
        // others (a partition of an md array).
        char next[LEAF_PATH_SIZE];
        if (parent[0] == '\0' || linux_entry_path(next, sizeof next, "class/block", parent) == 0) {
            return LINUX_READ_DONE;
        }
        outcome = follow_block_device(next, depth + 1);
        return outcome == LINUX_READ_FAILED ? outcome : LINUX_READ_DONE;
    }
    bool any = false;
    outcome = follow_members(relative, depth, &any);
    if (outcome == LINUX_READ_FAILED) {
        return outcome;
    }
    if (!any && name[0] != '\0') {
        add_root_disk(name);
    }
    return LINUX_READ_DONE;
}

// The whole disks under "/" into root_disks; none when "/" rests on no block device.
int find_root_disks()
{
    root_disk_count = 0;
    char numbers[32];
    int outcome = linux_root_device(numbers, sizeof numbers);
    if (outcome != LINUX_READ_DONE) {
        return outcome;
    }
    char relative[64];
    if (linux_entry_path(relative, sizeof relative, "dev/block", numbers) == 0) {
        return linux_read_failure(ENAMETOOLONG);
    }
    outcome = follow_block_device(relative, 0);
    // A block device that sysfs does not list cannot be followed to its disk.
    return outcome == LINUX_READ_ABSENT ? linux_read_failure(ENOENT) : outcome;
}

// What one pass over block/ finds: the first root disk in order, and the first disk after a
// given one (or the first of all) that is not a given disk.
struct Pass {
    const char* skip;
    const LinuxDisk* after;
    bool find_root;
    LinuxDisk root;
    bool has_root;
    LinuxDisk next;
    bool has_next;
};

// A disk is kept by name and place alone, so a machine with any number of disks needs room for
// a few of them only.
int scan_disks(DIR* folder, Pass* pass)
{
    pass->has_root = false;
    pass->has_next = false;
    rewinddir(folder);
    static LinuxDisk disk;
    for (;;) {
        const dirent* entry = nullptr;
        int outcome = linux_next_entry(folder, &entry);
        if (outcome != LINUX_READ_DONE || entry == nullptr) {
            return outcome;
        }
        outcome = read_disk(Entry{dirfd(folder), entry->d_name}, &disk);
        if (outcome == LINUX_READ_FAILED) {
            return outcome;
        }
        if (outcome == LINUX_READ_ABSENT) {
            continue;
        }
        if (pass->find_root && is_root_disk(disk.name) && (!pass->has_root || comes_before(disk, pass->root))) {
            pass->root = disk;
            pass->has_root = true;
        }
        const bool wanted = (pass->skip == nullptr || std::strcmp(disk.name, pass->skip) != 0) &&
                            (pass->after == nullptr || comes_before(*pass->after, disk));
        if (wanted && (!pass->has_next || comes_before(disk, pass->next))) {
            pass->next = disk;
            pass->has_next = true;
        }
    }
}

// Disk 0 when "/" rests on a disk: the first in order of the root's whole disks that are disks
// by the rules, read by name, so that disk 0 costs the same however many disks the machine has.
// LINUX_READ_ABSENT when none of them is a disk (a loop device's file, zram).
int choose_root_disk(DIR* folder, LinuxDisk* chosen)
{
    static LinuxDisk disk;
    bool found = false;
    for (std::size_t i = 0; i < root_disk_count; ++i) {
        const int outcome = read_disk(Entry{dirfd(folder), root_disks[i]}, &disk);
        if (outcome == LINUX_READ_FAILED) {
            return outcome;
        }
        if (outcome == LINUX_READ_DONE && (!found || comes_before(disk, *chosen))) {
            *chosen = disk;
            found = true;
        }
    }
    return found ? LINUX_READ_DONE : LINUX_READ_ABSENT;
}

// Disk number index of the listing: the root disk first, then the others in order. Disk 0 takes
// one pass; each later number one pass more.
int choose_disk(DIR* folder, std::uint32_t index, LinuxDisk* chosen)
{
    static Pass pass;
    static LinuxDisk root;
    static LinuxDisk previous;
    pass = Pass{nullptr, nullptr, true, {}, false, {}, false};
    int outcome = scan_disks(folder, &pass);
    if (outcome != LINUX_READ_DONE) {
        return outcome;
    }
    const bool has_root = pass.has_root;
    root = pass.root;
    if (has_root && index == 0) {
        *chosen = root;
        return LINUX_READ_DONE;
    }
    if (!pass.has_next) {
        return LINUX_READ_ABSENT;
    }
    // Without a root disk, the first pass found disk 0 as well; each pass more finds the next.
    if (!has_root) {
        previous = pass.next;
    }
    const LinuxDisk* after = has_root ? nullptr : &previous;
    for (std::uint32_t number = 0; number < index; ++number) {
        pass = Pass{has_root ? root.name : nullptr, after, false, {}, false, {}, false};
        outcome = scan_disks(folder, &pass);
        if (outcome != LINUX_READ_DONE) {
            return outcome;
        }
        if (!pass.has_next) {
            return LINUX_READ_ABSENT;
        }
        previous = pass.next;
        after = &previous;
    }
    *chosen = previous;
    return LINUX_READ_DONE;
}

// Reads the disk's attribute leaf into text (size bytes); *length its length.
int read_disk_file(const char* name, const char* leaf, char* text, std::size_t size, std::size_t* length)
{
    if (disk_path(scratch_path, sizeof scratch_path, name, leaf) == 0) {
        return linux_read_outcome(ENAMETOOLONG);
    }
    return linux_read_file_at(AT_FDCWD, scratch_path, text, size, length);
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
    const int outcome = read_disk_file(name, leaf, serial, LINUX_SERIAL_SIZE, &length);
    if (outcome != LINUX_READ_DONE) {
        return outcome;
    }
    strip_blanks(serial);
    return serial[0] != '\0' ? LINUX_READ_DONE : LINUX_READ_ABSENT;
}

int read_page_serial(const char* name, char* serial)
{
    std::size_t got = 0;
    const int outcome = read_disk_file(name, "device/vpd_pg80", serial, LINUX_SERIAL_SIZE, &got);
    if (outcome != LINUX_READ_DONE) {
        return outcome;
    }
    if (got < 4) {
        return LINUX_READ_ABSENT;
    }
    const std::size_t page_length = static_cast<std::size_t>(static_cast<unsigned char>(serial[2])) << 8 |
                                    static_cast<unsigned char>(serial[3]);
    const std::size_t length = got - 4 < page_length ? got - 4 : page_length;
    std::memmove(serial, serial + 4, length);
    serial[length] = '\0';
    // The text ends at its first zero byte, padding included.
    strip_blanks(serial);
    return serial[0] != '\0' ? LINUX_READ_DONE : LINUX_READ_ABSENT;
}

// The value of the line "KEY=value" of a uevent text, or null.
const char* event_value(const char* event, const char* key)
{
    const std::size_t key_length = std::strlen(key);
    for (const char* line = event; *line != '\0';) {
        if (std::strncmp(line, key, key_length) == 0 && line[key_length] == '=') {
            return line + key_length + 1;
        }
        const char* end = std::strchr(line, '\n');
        if (end == nullptr) {
            break;
        }
        line = end + 1;
    }
    return nullptr;
}

}  // namespace

int linux_find_disk(std::uint32_t index, LinuxDisk* disk)
{
    int outcome = find_root_disks();
    if (outcome == LINUX_READ_FAILED) {
        return outcome;
    }
    // The proof is read before anything else of the disk, so that what is kept with it was read
    // of that device or of a later one, never of an earlier one.
    LinuxDiskInstance instance{};
    bool proven = false;
    if (index == 0 && root_disk_count == 1 && !named_not_disk(root_disks[0])) {
        outcome = linux_disk_instance(root_disks[0], &instance);
        if (outcome == LINUX_READ_FAILED) {
            return outcome;
        }
        proven = outcome == LINUX_READ_DONE;
    }
    if (proven && kept_root.valid && kept_root.tree == linux_sysfs_generation() &&
        std::strcmp(kept_root.disk.name, root_disks[0]) == 0 && linux_same_instance(kept_root.disk.instance, instance)) {
        *disk = kept_root.disk;
        return LINUX_READ_DONE;
    }
    kept_root.valid = false;
    DIR* folder = nullptr;
    outcome = linux_open_folder("block", &folder);
    if (outcome == LINUX_READ_ABSENT) {
        return linux_read_failure(ENOENT);
    }
    if (outcome != LINUX_READ_DONE) {
        return outcome;
    }
    outcome = index == 0 && root_disk_count > 0 ? choose_root_disk(folder, disk) : LINUX_READ_ABSENT;
    if (outcome == LINUX_READ_DONE && proven) {
        disk->proven = true;
        disk->instance = instance;
        kept_root = KeptRootDisk{true, linux_sysfs_generation(), *disk};
    }
    if (outcome == LINUX_READ_ABSENT) {
        outcome = choose_disk(folder, index, disk);
    }
    closedir(folder);
    return outcome;
}

int linux_disk_serial(const char* name, char* serial)
{
    int outcome = read_text_serial(name, "device/serial", serial);
    if (outcome == LINUX_READ_ABSENT) {
        outcome = read_text_serial(name, "serial", serial);
    }
    if (outcome == LINUX_READ_ABSENT) {
        outcome = read_page_serial(name, serial);
    }
    if (outcome != LINUX_READ_DONE) {
        serial[0] = '\0';
    }
    return outcome;
}

int linux_disk_model(const char* name, char* model, std::size_t size)
{
    std::size_t length = 0;
    const int outcome = read_disk_file(name, "device/model", model, size, &length);
    if (outcome != LINUX_READ_DONE) {
        model[0] = '\0';
    }
    strip_blanks(model);
    return outcome;
}

bool linux_same_instance(const LinuxDiskInstance& left, const LinuxDiskInstance& right)
{
    return std::strcmp(left.numbers, right.numbers) == 0 && left.sequence == right.sequence;
}

int linux_disk_instance(const char* name, LinuxDiskInstance* instance)
{
    // One file holds both: "MAJOR=8\nMINOR=0\nDEVNAME=sda\nDEVTYPE=disk\nDISKSEQ=9\n".
    char event[512];
    std::size_t length = 0;
    const int outcome = read_disk_file(name, "uevent", event, sizeof event, &length);
    if (outcome != LINUX_READ_DONE) {
        return outcome;
    }
    const char* major = event_value(event, "MAJOR");
    const char* minor = event_value(event, "MINOR");
    const char* sequence = event_value(event, "DISKSEQ");
    if (major == nullptr || minor == nullptr || sequence == nullptr) {
        return LINUX_READ_ABSENT;
    }
    char* end = nullptr;
    errno = 0;
    instance->sequence = std::strtoull(sequence, &end, 10);
    if (errno != 0 || end == sequence || (*end != '\n' && *end != '\0')) {
        return LINUX_READ_ABSENT;
    }
    const int written = std::snprintf(instance->numbers, sizeof instance->numbers, "%.*s:%.*s",
                                      static_cast<int>(std::strcspn(major, "\n")), major,
                                      static_cast<int>(std::strcspn(minor, "\n")), minor);
    return written > 0 && static_cast<std::size_t>(written) < sizeof instance->numbers ? LINUX_READ_DONE
                                                                                       : LINUX_READ_ABSENT;
}
