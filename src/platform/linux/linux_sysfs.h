#pragma once
// The Linux layer reads the machine from sysfs. Its root is "/sys" for the program; the tests
// point it at small fixture trees that mimic the real layout (class/net/NAME and block/NAME as
// relative symlinks into devices/...).

#include <dirent.h>

#include <cstddef>
#include <cstdint>

// Reads the permanent hardware address of the network interface name into address (capacity
// bytes) and its length into *length. Returns LINUX_READ_DONE, LINUX_READ_ABSENT when none is
// reported, or LINUX_READ_FAILED (below).
using LinuxPermanentAddressReader = int (*)(const char* name, std::uint8_t* address, std::uint32_t capacity,
                                            std::uint32_t* length);

// Sets the sysfs root; null restores "/sys". A root other than "/sys" also removes the
// permanent-address reader, since the kernel's answer would describe the real machine and not
// the tree; "/sys" restores the kernel's reader (the ethtool request). A root longer than the
// layer's path buffer is refused and leaves everything as it was.
void linux_set_sysfs_root(const char* root);

// Replaces the permanent-address reader (null: no interface reports a permanent address).
// Call it after linux_set_sysfs_root.
void linux_set_permanent_address_reader(LinuxPermanentAddressReader reader);

// What the files of the layer share.

// Drops the adapter listing that the layer keeps between queries; the two setters above call it.
void linux_forget_adapters();

// Drops the user name that the layer keeps once read, so that the next request reads the user
// database again.
void linux_forget_user_name();

// The sysfs root in use, without a trailing slash.
const char* linux_sysfs_root();
// Whether it is the system's own "/sys", which describes the machine the process runs on.
bool linux_sysfs_is_real();
// A number that changes each time the root is set, so that what a test set for one tree lapses
// with it.
unsigned linux_sysfs_generation();
LinuxPermanentAddressReader linux_permanent_address_reader();

// The kernel's reader: the ethtool ETHTOOL_GPERMADDR request, which needs no privilege and sends
// nothing on the network.
int linux_ethtool_permanent_address(const char* name, std::uint8_t* address, std::uint32_t capacity,
                                    std::uint32_t* length);

// Appends text to the text of path (size bytes), *used bytes long, and moves *used to its new
// end. Returns 1, or 0 when it does not fit, which leaves the text and *used as they were.
int linux_append(char* path, std::size_t size, std::size_t* used, const char* text);

// Follows the relative link text text from the folder path (size bytes, *used long): "." and
// empty components change nothing, ".." drops the last component, any other is added. Returns 0
// when the text is absolute, climbs to or above path's first floor bytes or does not fit.
int linux_follow_link_text(char* path, std::size_t size, std::size_t* used, std::size_t floor, const char* text);

// Formats root + "/" + relative into path (size bytes). Returns 1, or 0 when it does not fit.
int linux_sysfs_path(char* path, std::size_t size, const char* relative);

// Formats name + "/" + leaf into path (size bytes): the path of an entry's file relative to the
// folder that lists the entry. Returns 1, or 0 when it does not fit.
int linux_entry_path(char* path, std::size_t size, const char* name, const char* leaf);

// Every read of the machine that the layer makes goes through the functions below, and each asks
// the fault hook first when one is set: the hook gets the path (or the name) about to be read and
// returns an errno value to fail that read with, or 0 to let it run. Tests use it to fail each
// read in turn.
using LinuxFaultHook = int (*)(const char* what);
void linux_set_fault_hook(LinuxFaultHook hook);
// 0, or the errno value the hook gives for what.
int linux_injected_fault(const char* what);

// The reads below answer 1 when done, 0 when the entry does not exist (ENOENT, ENOTDIR: absence, which the
// layer's rules interpret), and -1 on any other failure, with the errno value kept for
// linux_read_error(): a failure is never taken for absence, since that would describe another
// machine than the one there.
constexpr int LINUX_READ_DONE = 1;
constexpr int LINUX_READ_ABSENT = 0;
constexpr int LINUX_READ_FAILED = -1;
int linux_read_error();
// Records error as the failure of the read in progress and returns LINUX_READ_FAILED, or returns
// LINUX_READ_ABSENT for the errno values that mean absence.
int linux_read_outcome(int error);
// Records error as the failure of the read in progress, whatever it is: for a lookup where even
// "not there" means the answer could not be told.
int linux_read_failure(int error);

// Opens the folder root + "/" + relative for listing; its dirfd() is the folder that the *_at
// calls below read relative to, so each file is found from there and not from the root again.
// Returns one of the outcomes above; *folder is set only when done.
int linux_open_folder(const char* relative, DIR** folder);
// The next entry of the listing, skipping "." and ".."; *entry is null at its end (done).
int linux_next_entry(DIR* folder, const dirent** entry);

// Reads at most size - 1 bytes of the file into buffer and terminates them; *length receives
// the number of bytes read (the file may hold zero bytes). A file that gives more is cut there:
// no read takes more than the buffer, so a file bound to an endless device ends. It is opened
// without waiting, so a FIFO in its place fails at once rather than blocking the run.
int linux_read_file_at(int folder, const char* path, char* buffer, std::size_t size, std::size_t* length);

// Reads a one-line sysfs attribute: the file's text without the one line end that sysfs adds,
// nothing else removed.
int linux_read_attribute_at(int folder, const char* path, char* buffer, std::size_t size);

// The last component of the target of the symbolic link path ("e1000e" for
// device/driver -> ../../../bus/pci/drivers/e1000e), into name. A target whose last component
// does not fit is a failure (ENAMETOOLONG), an empty one or a path that is no link absence.
int linux_link_name_at(int folder, const char* path, char* name, std::size_t size);
// The whole target text of the link, terminated.
int linux_link_text_at(int folder, const char* path, char* text, std::size_t size);

// Whether path exists (the entry itself, a link not followed, or its target with follow).
int linux_exists_at(int folder, const char* path, bool follow);

// realpath of path (the root already in it) into resolved (PATH_MAX bytes).
int linux_real_path(const char* path, char* resolved);

// Orders two texts with runs of decimal digits compared by their value ("host2" < "host10").
// Returns a negative number, 0 or a positive number.
int linux_natural_compare(const char* left, const char* right);
