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

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "linux_sysfs.h"

namespace {

constexpr const char* NOT_DISKS[] = {"loop", "ram", "zram", "dm-", "md", "sr", "nbd"};

// The records a choice compares, kept off the stack: a host thread's stack may be small. Each
// choice fills them anew.
struct Candidates {
    DiskFacts read;      // the entry being read
    DiskFacts root;      // the first root disk in order so far
    DiskFacts next;      // the first disk after the last one chosen so far
    DiskFacts previous;  // the disk chosen in the pass before
};
Candidates candidates;

bool starts_with(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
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

// Reads the disk named name at entry into *disk: LINUX_READ_ABSENT when it is none by the rules
// above.
int read_disk(const DiskEntry& entry, const char* name, DiskFacts* disk)
{
    if (linux_named_not_disk(name)) {
        return LINUX_READ_ABSENT;
    }
    int outcome = linux_read_disk_marks(entry, name, disk);
    if (outcome != LINUX_READ_DONE) {
        return outcome;
    }
    if (!disk->has_device || disk->removable || disk->hidden) {
        return LINUX_READ_ABSENT;
    }
    outcome = linux_read_disk_place(entry, disk);
    return outcome == LINUX_READ_ABSENT ? LINUX_READ_ABSENT : outcome;
}

bool comes_before(const DiskFacts& left, const DiskFacts& right)
{
    const bool left_usb = through_usb(left.device_path);
    const bool right_usb = through_usb(right.device_path);
    if (left_usb != right_usb) {
        return !left_usb;
    }
    const int order = linux_natural_compare(left.device_path, right.device_path);
    if (order != 0) {
        return order < 0;
    }
    return linux_natural_compare(left.name, right.name) < 0;
}

bool is_root_disk(const RootDisks& roots, const char* name)
{
    for (std::size_t i = 0; i < roots.count; ++i) {
        if (std::strcmp(roots.names[i], name) == 0) {
            return true;
        }
    }
    return false;
}

// What one pass over block/ finds: the first root disk in order (when find_root), and the first
// disk after a given one (or the first of all) that is not a given disk.
struct Pass {
    const char* skip;
    const DiskFacts* after;
    bool find_root;
    bool has_root;
    bool has_next;
};

// A disk is kept by name and place alone, so a machine with any number of disks needs room for
// a few of them only.
int scan_disks(DIR* folder, const RootDisks& roots, Pass* pass)
{
    pass->has_root = false;
    pass->has_next = false;
    rewinddir(folder);
    DiskFacts& disk = candidates.read;
    for (;;) {
        const dirent* entry = nullptr;
        int outcome = linux_next_entry(folder, &entry);
        if (outcome != LINUX_READ_DONE || entry == nullptr) {
            return outcome;
        }
        outcome = read_disk(DiskEntry{dirfd(folder), entry->d_name}, entry->d_name, &disk);
        if (outcome == LINUX_READ_FAILED) {
            return outcome;
        }
        if (outcome == LINUX_READ_ABSENT) {
            continue;
        }
        if (pass->find_root && is_root_disk(roots, disk.name) &&
            (!pass->has_root || comes_before(disk, candidates.root))) {
            candidates.root = disk;
            pass->has_root = true;
        }
        const bool wanted = (pass->skip == nullptr || std::strcmp(disk.name, pass->skip) != 0) &&
                            (pass->after == nullptr || comes_before(*pass->after, disk));
        if (wanted && (!pass->has_next || comes_before(disk, candidates.next))) {
            candidates.next = disk;
            pass->has_next = true;
        }
    }
}

// Disk 0 when "/" rests on a disk: the first in order of the root's whole disks that are disks
// by the rules, read by name (at the folder the chain reached, or in block/), so that disk 0 costs
// the same however many disks the machine has. LINUX_READ_ABSENT when none of them is a disk (a
// loop device's file, zram). *block is block/ opened, where a disk needed it.
int choose_root_disk(int* block, const RootDisks& roots, DiskFacts* chosen)
{
    bool found = false;
    for (std::size_t i = 0; i < roots.count; ++i) {
        int outcome = LINUX_READ_DONE;
        if (roots.folders[i][0] == '\0' && *block < 0) {
            outcome = linux_open_block_folder(block);
            if (outcome != LINUX_READ_DONE) {
                return outcome;
            }
        }
        const DiskEntry entry = roots.folders[i][0] != '\0' ? DiskEntry{AT_FDCWD, roots.folders[i]}
                                                            : DiskEntry{*block, roots.names[i]};
        outcome = read_disk(entry, roots.names[i], &candidates.read);
        if (outcome == LINUX_READ_FAILED) {
            return outcome;
        }
        if (outcome == LINUX_READ_DONE && (!found || comes_before(candidates.read, *chosen))) {
            *chosen = candidates.read;
            found = true;
        }
    }
    return found ? LINUX_READ_DONE : LINUX_READ_ABSENT;
}

// Disk number index of the listing: the root disk first, then the others in order. Disk 0 takes
// one pass; each later number one pass more.
int choose_listed_disk(DIR* folder, const RootDisks& roots, std::uint32_t index, DiskFacts* chosen)
{
    Pass pass{nullptr, nullptr, true, false, false};
    int outcome = scan_disks(folder, roots, &pass);
    if (outcome != LINUX_READ_DONE) {
        return outcome;
    }
    const bool has_root = pass.has_root;
    if (has_root && index == 0) {
        *chosen = candidates.root;
        return LINUX_READ_DONE;
    }
    if (!pass.has_next) {
        return LINUX_READ_ABSENT;
    }
    // Without a root disk, the first pass found disk 0 as well; each pass more finds the next.
    if (!has_root) {
        candidates.previous = candidates.next;
    }
    const DiskFacts* after = has_root ? nullptr : &candidates.previous;
    for (std::uint32_t number = 0; number < index; ++number) {
        pass = Pass{has_root ? candidates.root.name : nullptr, after, false, false, false};
        outcome = scan_disks(folder, roots, &pass);
        if (outcome != LINUX_READ_DONE) {
            return outcome;
        }
        if (!pass.has_next) {
            return LINUX_READ_ABSENT;
        }
        candidates.previous = candidates.next;
        after = &candidates.previous;
    }
    *chosen = candidates.previous;
    return LINUX_READ_DONE;
}

}  // namespace

bool linux_named_not_disk(const char* name)
{
    for (const char* prefix : NOT_DISKS) {
        if (starts_with(name, prefix)) {
            return true;
        }
    }
    return std::strlen(name) >= LINUX_DISK_NAME_SIZE;
}

int linux_choose_disk(std::uint32_t index, const RootDisks& roots, DiskFacts* disk)
{
    int block = -1;
    int outcome = index == 0 && roots.count > 0 ? choose_root_disk(&block, roots, disk) : LINUX_READ_ABSENT;
    if (outcome == LINUX_READ_ABSENT && block < 0) {
        outcome = linux_open_block_folder(&block);
        outcome = outcome == LINUX_READ_DONE ? LINUX_READ_ABSENT : outcome;
    }
    if (outcome != LINUX_READ_ABSENT) {
        if (block >= 0) {
            close(block);
        }
        return outcome;
    }
    DIR* listing = nullptr;
    outcome = linux_list_block_folder(block, &listing);
    if (outcome == LINUX_READ_DONE) {
        outcome = choose_listed_disk(listing, roots, index, disk);
        closedir(listing);
    }
    return outcome;
}

int linux_disk_serial(const char* name, char* serial)
{
    int outcome = linux_read_disk_text(name, "device/serial", serial, LINUX_SERIAL_SIZE);
    if (outcome == LINUX_READ_ABSENT) {
        outcome = linux_read_disk_text(name, "serial", serial, LINUX_SERIAL_SIZE);
    }
    if (outcome == LINUX_READ_ABSENT) {
        outcome = linux_read_serial_page(name, serial);
    }
    if (outcome != LINUX_READ_DONE) {
        serial[0] = '\0';
    }
    return outcome;
}

int linux_disk_model(const char* name, char* model, std::size_t size)
{
    const int outcome = linux_read_disk_text(name, "device/model", model, size);
    return outcome == LINUX_READ_ABSENT ? LINUX_READ_DONE : outcome;
}
