#pragma once
// The block device that holds "/": its device numbers, asked of the system or, for a file
// system with numbers of its own (btrfs), of the mount table. The disk rules follow it down to
// the whole disks.

#include <cstddef>

// The device numbers of "/" as "major:minor" into numbers. Returns LINUX_READ_DONE;
// LINUX_READ_ABSENT when "/" rests on no block device (a container's overlay, tmpfs, a network
// root: the mount table names no device node for it); LINUX_READ_FAILED with the system's error
// when it could not be told (no mount table, a mount table that is no regular file or that no
// mount on "/" appears in, a device node that is missing or cannot be looked at). *by_table, when
// given, tells whether the mount table named the device rather than "/" itself.
int linux_root_device(char* numbers, std::size_t size, bool* by_table = nullptr);

// For the tests: fixes the device numbers of "/" ("8:2"), as a fixture tree would know them;
// null: "/" rests on no block device. Call it after linux_set_sysfs_root: the setting lapses
// when the tree changes, and then the real tree asks the system and a fixture tree has none.
void linux_set_root_device(const char* numbers);

// For the tests: makes "/" a file system with numbers of its own, so that the mount table at
// path decides, as for btrfs; null undoes it. It lapses as the setting above does.
void linux_set_mount_table(const char* path);

// The source of the last mount on "/" named by the mount table at path (the format of
// /proc/thread-self/mountinfo), its octal escapes undone, into source (size bytes). The table is read
// to its end in small pieces, whatever its length. Returns LINUX_READ_DONE; LINUX_READ_ABSENT
// when the table is not there; LINUX_READ_FAILED with the system's error when it cannot be
// read, is no regular file, has no mount on "/" with a source, or its source does not fit.
int linux_root_source_in(const char* path, char* source, std::size_t size);

// The file system type of the last mount on "/" named by the mount table at path ("overlay"),
// read as linux_root_source_in reads the source, with the same outcomes.
int linux_root_type_in(const char* path, char* type, std::size_t size);

// The same over the text of a mount table. Returns 1, or 0 when no mount on "/" names a source
// that fits.
int linux_root_source(const char* mountinfo, char* source, std::size_t size);
