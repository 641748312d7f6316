#pragma once
// The walk through sysfs's block devices: what the disk rules (disk_rules.h) decide from, read
// and nothing decided. It lists block/, reads an entry's marks and the place of its device,
// follows the device of "/" (root_device.h) down to the whole disks it rests on, reads a disk's
// attribute files and what proves a disk the same device as before.

#include <dirent.h>

#include <cstddef>
#include <cstdint>

// The kernel's own bound on a disk's name (DISK_NAME_LEN), terminator included.
constexpr std::size_t LINUX_DISK_NAME_SIZE = 32;
// The sysfs path of a disk's device, by which the disks are ordered.
constexpr std::size_t LINUX_DISK_PATH_SIZE = 512;
// A sysfs attribute holds at most a page; the unit serial number page has a 4-byte header.
constexpr std::size_t LINUX_SERIAL_SIZE = 4096 + 4 + 1;
// How many whole disks the root's chain of devices may end in, and how deep it is followed.
constexpr std::size_t LINUX_MAX_ROOT_DISKS = 16;
constexpr int LINUX_MAX_STACK_DEPTH = 8;

// What proves a disk the same device as before: its device numbers and its sequence number,
// which the kernel (5.15 on) never gives twice in a boot, both from the disk's uevent file.
struct LinuxDiskInstance {
    char numbers[32];
    std::uint64_t sequence;
};

// What the walk reads of one entry of block/, in two steps: its marks, then, for an entry that
// the rules take for a disk, the place of its device.
struct DiskFacts {
    char name[LINUX_DISK_NAME_SIZE];
    bool has_device;  // a `device` link (partitions and loop, dm, md, nbd devices have none)
    bool removable;   // `removable` holds 1
    bool hidden;      // `hidden` holds 1 (the per-path disks of NVMe multipathing)
    // The absolute path of the device's folder, as realpath gives it; read with the place.
    char device_path[LINUX_DISK_PATH_SIZE];
    // Internal to the walk: the device link's text, whole, or empty when it did not fit.
    char device_text[1024];
};

// How the chain of "/" reached its disks. A plain chain is the one disk's own device, or one
// partition of it, and nothing else (no device-mapper, no md): the kernel fixes that shape when it
// adds the disk and its partitions, so the disk's uevent proves it again (disk 0, linux_disk.cpp).
enum class RootChain { other, disk, partition };

// The whole disks that "/" rests on, by name, in the order the walk met them.
struct RootDisks {
    std::size_t count;
    // The device numbers of "/" ("8:2"), empty when "/" rests on no block device, and the shape
    // of its chain (other also where a mount table named the device, as for btrfs).
    char root[32];
    RootChain chain;
    char names[LINUX_MAX_ROOT_DISKS][LINUX_DISK_NAME_SIZE];
    // Each disk's own folder as the chain reached it ("/sys/devices/.../block/sda"), so that its
    // files are read without block/; empty where the chain's links had another shape. Last, as
    // a lookup fills only the first.
    char folders[LINUX_MAX_ROOT_DISKS][LINUX_DISK_PATH_SIZE];
};

// Where a disk's files are read: its entry in the open block/ folder (folder, and the name as
// path), or, for a disk that the root's chain reached, its own folder (AT_FDCWD, and the absolute
// folder as path).
struct DiskEntry {
    int folder;
    const char* path;
};

// The reads below answer as the layer's reads do (linux_sysfs.h): LINUX_READ_DONE,
// LINUX_READ_ABSENT, or LINUX_READ_FAILED with the system's error kept.

// The device of "/" (root_device.h) into disks->root, no disks yet: done with an empty root when
// "/" rests on no block device.
int linux_find_root(RootDisks* disks);
// Follows the device of disks->root through partitions, device-mapper and md down to the whole
// disks, into *disks. A root device that sysfs does not list is a failure (ENOENT): it cannot be
// followed to its disk.
int linux_follow_root(RootDisks* disks);
// Both: the disks that "/" rests on, none when it rests on no block device.
int linux_walk_root_disks(RootDisks* disks);

// Opens block/ as a folder to read disks' entries from (close it); a missing block/ (no sysfs) is
// a failure (ENOENT). linux_list_block_folder makes it a listing, which then owns it (closedir).
int linux_open_block_folder(int* folder);
int linux_list_block_folder(int folder, DIR** listing);

// The marks of the disk named name at entry into *facts.
int linux_read_disk_marks(const DiskEntry& entry, const char* name, DiskFacts* facts);
// The place of the device of a disk whose marks were read (has_device) into facts->device_path.
int linux_read_disk_place(const DiskEntry& entry, DiskFacts* facts);

// Reads block/<name>/<leaf> into text (size bytes); *length its length in bytes.
int linux_read_disk_file(const char* name, const char* leaf, char* text, std::size_t size, std::size_t* length);

// The text of block/<name>/<leaf> into text (size bytes), leading and trailing blanks (spaces,
// tabs, line ends) removed: LINUX_READ_ABSENT when it is not there or blank (text empty then).
int linux_read_disk_text(const char* name, const char* leaf, char* text, std::size_t size);
// The text of the disk's unit serial number page (device/vpd_pg80, SCSI and SATA) into serial
// (LINUX_SERIAL_SIZE bytes), cut at its first zero byte, blanks removed as above.
int linux_read_serial_page(const char* name, char* serial);

// The disk's proof from its uevent file. LINUX_READ_ABSENT when the kernel gives no sequence
// number, and then nothing proves it.
int linux_disk_instance(const char* name, LinuxDiskInstance* instance);
// The same proof of the disk that a plain chain of that shape reaches from the numbers root, read
// through the chain itself (dev/block/<root>/uevent, or its parent's for a partition): the disk
// there must be the whole disk named name. LINUX_READ_ABSENT when it is not, or nothing proves it.
int linux_chain_disk_instance(const char* root, RootChain chain, const char* name, LinuxDiskInstance* instance);
bool linux_same_instance(const LinuxDiskInstance& left, const LinuxDiskInstance& right);
