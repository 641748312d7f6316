#pragma once
// The Linux layer reads the machine from sysfs. Its root is "/sys" for the program; the tests
// point it at small fixture trees that mimic the real layout (class/net/NAME and block/NAME as
// relative symlinks into devices/...).

#include <dirent.h>

#include <cstddef>
#include <cstdint>

struct stat;

// Sets the sysfs root; null restores "/sys". Each change counts one more generation, by which
// the readers that keep something (the adapter query) know to drop it and to ask the kernel
// only on "/sys", since its answer would describe the real machine and not a tree. A root
// longer than the layer's path buffer is refused and leaves everything as it was.
void linux_set_sysfs_root(const char* root);
unsigned linux_sysfs_generation();
// Whether the root is the system's own "/sys".
bool linux_sysfs_is_real();

// What the files of the layer share.

// One buffer for what the layer reads and is done with at once: a path formed to be opened, a
// link's text, a listing's records, the kernel's datagrams, a piece of a file read line by line.
// Whoever takes it is done with it before the next read that takes it, and keeps nothing in it
// (what it needs it copies out). In one place, the writes of a run land on the same few pages:
// each page that a run first touches costs it a fault, which costs as much as ten system calls.
constexpr std::size_t LINUX_READING_BUFFER_SIZE = 32768;
unsigned char* linux_reading_buffer();
// The buffer as two texts of PATH_MAX bytes each, for a path and the link text it leads to.
char* linux_reading_text(int which);

// Set by a program that reads the machine once and then ends: nothing is proven or kept for a
// later reading that never comes (the namespace's cookie, the disk's sequence number).
void linux_set_single_reading();
bool linux_single_reading();

// Drops the user name that the layer keeps once read, so that the next request reads the user
// database again.
void linux_forget_user_name();

// The sysfs root in use, without a trailing slash.
const char* linux_sysfs_root();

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

// Lists the folder open as fd with getdents64 into buffer (size bytes, 8-aligned, at least 512),
// calling visit for each entry but "." and "..", with its DT_* type and its inode; visit answers
// LINUX_READ_DONE to go on, any other outcome ends the listing with it. The end is the one the
// listing tells, never errno: on sysfs a call that left room for the largest record gave the
// rest, which spares the call that finds nothing. A listing that fails part way is a failure.
using LinuxEntryVisitor = int (*)(void* context, const char* name, unsigned char type, std::uint64_t inode);
int linux_list_open_folder(int fd, unsigned char* buffer, std::size_t size, LinuxEntryVisitor visit, void* context);

// Opens the folder root + "/" + relative for a raw listing (linux_list_open_folder) into *fd.
int linux_open_folder_fd(const char* relative, int* fd);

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

// fstatat(folder, path, status, flags) as the system call itself, for every status the layer
// reads (flags AT_EMPTY_PATH with an empty path for an open file). Returns 0, or -1 with errno.
int linux_status_at(int folder, const char* path, struct stat* status, int flags);

// realpath of path (the root already in it) into resolved (PATH_MAX bytes).
int linux_real_path(const char* path, char* resolved);

// Orders two texts with runs of decimal digits compared by their value ("host2" < "host10").
// Returns a negative number, 0 or a positive number.
int linux_natural_compare(const char* left, const char* right);
