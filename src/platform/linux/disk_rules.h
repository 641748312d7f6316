#pragma once
// The Linux layer's rules for the disks, where the system has no "PhysicalDrive0" of its own:
// which block devices are disks, which of them is disk 0, where a disk's serial number is read,
// and which failures are errors. The rules themselves are written out in disk_rules.cpp.

#include <cstddef>
#include <cstdint>

// The kernel's own bound on a disk's name (DISK_NAME_LEN), terminator included.
constexpr std::size_t LINUX_DISK_NAME_SIZE = 32;
// The sysfs path of a disk's device, by which the disks are ordered.
constexpr std::size_t LINUX_DISK_PATH_SIZE = 512;
// A sysfs attribute holds at most a page; the unit serial number page has a 4-byte header.
constexpr std::size_t LINUX_SERIAL_SIZE = 4096 + 4 + 1;

// What proves a disk the same device as before: its device numbers and its sequence number,
// which the kernel (5.15 on) never gives twice in a boot, both from the disk's uevent file.
// LINUX_READ_ABSENT when the kernel gives no sequence number, and then nothing proves it.
struct LinuxDiskInstance {
    char numbers[32];
    std::uint64_t sequence;
};
int linux_disk_instance(const char* name, LinuxDiskInstance* instance);
bool linux_same_instance(const LinuxDiskInstance& left, const LinuxDiskInstance& right);

struct LinuxDisk {
    char name[LINUX_DISK_NAME_SIZE];
    char device_path[LINUX_DISK_PATH_SIZE];
    bool usb;
    // Whether instance was read, before anything else of the disk, while it was found.
    bool proven;
    LinuxDiskInstance instance;
};

// Disk number index in the order of the rules, into *disk. Disk 0, when it is the one whole disk
// under "/" and the kernel proves it the same device as at the last lookup, is answered from that
// lookup: what the rules read of a disk is fixed while it is the same device. Returns LINUX_READ_DONE,
// LINUX_READ_ABSENT when the machine has no such disk, or LINUX_READ_FAILED with the system's
// error when the disks, or the one that holds "/", could not be told.
int linux_find_disk(std::uint32_t index, LinuxDisk* disk);

// The disk's serial number into serial (LINUX_SERIAL_SIZE bytes): LINUX_READ_DONE,
// LINUX_READ_ABSENT when the disk reports none, or LINUX_READ_FAILED.
int linux_disk_serial(const char* name, char* serial);

// The disk's model, blanks removed, into model (size bytes); empty when it reports none.
int linux_disk_model(const char* name, char* model, std::size_t size);
