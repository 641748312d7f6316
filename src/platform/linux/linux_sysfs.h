#pragma once
// The Linux layer reads the machine from sysfs. Its root is "/sys" for the program; the tests
// point it at small fixture trees that mimic the real layout (class/net/NAME and block/NAME as
// relative symlinks into devices/...).

#include <dirent.h>

#include <cstddef>
#include <cstdint>

// Reads the permanent hardware address of the network interface name into address (capacity
// bytes). Returns the address's length, or 0 when none is reported.
using LinuxPermanentAddressReader = std::uint32_t (*)(const char* name, std::uint8_t* address,
                                                      std::uint32_t capacity);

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

// The sysfs root in use, without a trailing slash.
const char* linux_sysfs_root();
LinuxPermanentAddressReader linux_permanent_address_reader();

// The kernel's reader: the ethtool ETHTOOL_GPERMADDR request, which needs no privilege and sends
// nothing on the network.
std::uint32_t linux_ethtool_permanent_address(const char* name, std::uint8_t* address,
                                              std::uint32_t capacity);

// Appends text to the text of path (size bytes), *used bytes long, and moves *used to its new
// end. Returns 1, or 0 when it does not fit, which leaves the text and *used as they were.
int linux_append(char* path, std::size_t size, std::size_t* used, const char* text);

// Formats root + "/" + relative into path (size bytes). Returns 1, or 0 when it does not fit.
int linux_sysfs_path(char* path, std::size_t size, const char* relative);

// Formats name + "/" + leaf into path (size bytes): the path of an entry's file relative to the
// folder that lists the entry. Returns 1, or 0 when it does not fit.
int linux_entry_path(char* path, std::size_t size, const char* name, const char* leaf);

// Opens the folder root + "/" + relative for listing; its dirfd() is the folder that the *_at
// calls below read relative to, so each file is found from there and not from the root again.
// Returns null with errno set (ENAMETOOLONG when the path does not fit).
DIR* linux_open_folder(const char* relative);

// Reads at most size - 1 bytes of the file into buffer and terminates them; *length receives
// the number of bytes read (the file may hold zero bytes). Returns 1, or 0 when the file cannot
// be opened or read.
int linux_read_file(const char* path, char* buffer, std::size_t size, std::size_t* length);
// The same for path relative to the open folder folder.
int linux_read_file_at(int folder, const char* path, char* buffer, std::size_t size, std::size_t* length);

// Reads a one-line sysfs attribute: the file's text without the one line end that sysfs adds,
// nothing else removed. Returns 1, or 0 when it cannot be read.
int linux_read_attribute(const char* path, char* buffer, std::size_t size);
int linux_read_attribute_at(int folder, const char* path, char* buffer, std::size_t size);

// The last component of the target of the symbolic link path ("e1000e" for
// device/driver -> ../../../bus/pci/drivers/e1000e), into name. Returns 1, or 0 when path is not
// a readable link or the name does not fit.
int linux_link_name(const char* path, char* name, std::size_t size);
int linux_link_name_at(int folder, const char* path, char* name, std::size_t size);

// Orders two texts with runs of decimal digits compared by their value ("host2" < "host10").
// Returns a negative number, 0 or a positive number.
int linux_natural_compare(const char* left, const char* right);
