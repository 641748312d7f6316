#pragma once
// The Linux layer's rules for the disks, where the system has no "PhysicalDrive0" of its own:
// which block devices are disks, which of them is disk N, where a disk's serial number is read,
// and which failures are errors. disk_rules.cpp states them in full; disk_walker.h only gathers
// the facts they decide from.

#include <cstddef>
#include <cstdint>

#include "disk_walker.h"

// Whether an entry's name alone makes it no disk (loop, ram, zram, dm-, md, sr, nbd, or a name
// longer than the kernel gives).
bool linux_named_not_disk(const char* name);

// Disk number index in the order of the rules into *disk, "/" resting on roots (found by
// linux_walk_root_disks). Returns LINUX_READ_DONE, LINUX_READ_ABSENT when the machine has no
// such disk, or LINUX_READ_FAILED with the system's error when the disks could not be told.
int linux_choose_disk(std::uint32_t index, const RootDisks& roots, DiskFacts* disk);

// The disk's serial number into serial (LINUX_SERIAL_SIZE bytes): LINUX_READ_DONE,
// LINUX_READ_ABSENT when the disk reports none (serial empty), or LINUX_READ_FAILED.
int linux_disk_serial(const char* name, char* serial);

// The disk's model, blanks removed, into model (size bytes); empty when it reports none.
int linux_disk_model(const char* name, char* model, std::size_t size);
