#include "root_device.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/btrfs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "linux_sysfs.h"

namespace {

// The calling thread's own table: a thread may have a mount namespace and a root of its own,
// and /proc/self is the main thread's. Kernels before 3.17 have no thread-self; there every
// thread shares the process's.
constexpr char THREAD_MOUNT_TABLE[] = "/proc/thread-self/mountinfo";
constexpr char PROCESS_MOUNT_TABLE[] = "/proc/self/mountinfo";
// The mount table is read in pieces of this size: /proc gives about a page per read anyway.
constexpr std::size_t MOUNT_TABLE_PIECE = 4096;
// Far beyond any mount table; a file bound in its place that never ends stops here.
constexpr std::size_t MOUNT_TABLE_LIMIT = 64U * 1024U * 1024U;
// A source as the table writes it, escapes included: a device node's path.
constexpr std::size_t RAW_SOURCE_SIZE = 256;
// A file system type ("overlay", "ext4"); a longer one is kept cut, which names no type asked for.
constexpr std::size_t TYPE_SIZE = 32;
constexpr std::size_t NUMBERS_SIZE = 32;

// What a test set for the tree in use: the real tree asks the system for the device of "/", a
// fixture tree has none unless the test sets one. A setting lapses when the tree changes.
bool set_by_test = false;
unsigned set_for_tree = 0;
char root_device[NUMBERS_SIZE];
char mount_table_override[256];

bool test_setting_holds() { return set_by_test && set_for_tree == linux_sysfs_generation(); }

void begin_test_setting()
{
    set_by_test = true;
    set_for_tree = linux_sysfs_generation();
    root_device[0] = '\0';
    mount_table_override[0] = '\0';
}

// Reads a mount table one character at a time, so that no line ever needs to be held whole:
// "id parent major:minor root mount-point options [optional fields] - type source options".
// Fields are separated by single spaces; the table escapes a space in a field as \040.
struct MountLine {
    int field = 0;                   // index of the field being read
    std::size_t field_length = 0;    // its characters so far
    bool field_is_dash = false;      // the field so far is "-"
    bool field_is_slash = false;     // the field so far is "/"
    bool root_line = false;          // the mount point is "/"
    bool past_separator = false;     // the "-" field was passed
    int fields_after = 0;            // fields ended after the separator
    char raw[RAW_SOURCE_SIZE] = {};  // the source, escaped
    std::size_t raw_length = 0;
    bool raw_cut = false;
    char type[TYPE_SIZE] = {};       // the file system type
    std::size_t type_length = 0;
};

struct MountScan {
    MountLine line;
    // What the last mount on "/" named, since a later mount on "/" hides an earlier one.
    bool found = false;
    bool found_cut = false;
    char found_raw[RAW_SOURCE_SIZE] = {};
    char found_type[TYPE_SIZE] = {};
};

void end_field(MountLine* line)
{
    if (line->field == 4) {
        line->root_line = line->field_length == 1 && line->field_is_slash;
    }
    if (!line->past_separator && line->field >= 5 && line->field_length == 1 && line->field_is_dash) {
        line->past_separator = true;
    } else if (line->past_separator) {
        ++line->fields_after;
    }
    ++line->field;
    line->field_length = 0;
}

void end_line(MountScan* scan)
{
    MountLine* line = &scan->line;
    end_field(line);
    if (line->root_line) {
        // The type ends the first field after the separator, the source the second.
        scan->found = line->fields_after >= 2 && line->raw_length > 0;
        scan->found_cut = line->raw_cut;
        std::memcpy(scan->found_raw, line->raw, line->raw_length);
        scan->found_raw[line->raw_length] = '\0';
        std::memcpy(scan->found_type, line->type, line->type_length);
        scan->found_type[line->type_length] = '\0';
    }
    *line = MountLine{};
}

void scan_character(MountScan* scan, char c)
{
    MountLine* line = &scan->line;
    if (c == '\n') {
        end_line(scan);
        return;
    }
    if (c == ' ') {
        end_field(line);
        return;
    }
    line->field_is_dash = line->field_length == 0 && c == '-';
    line->field_is_slash = line->field_length == 0 && c == '/';
    ++line->field_length;
    if (line->past_separator && line->fields_after == 0 && line->type_length + 1 < sizeof line->type) {
        line->type[line->type_length++] = c;
    }
    if (line->past_separator && line->fields_after == 1) {
        if (line->raw_length + 1 < sizeof line->raw) {
            line->raw[line->raw_length++] = c;
        } else {
            line->raw_cut = true;
        }
    }
}

bool is_octal(char c, char highest) { return c >= '0' && c <= highest; }

// The source with the table's \ooo escapes undone, into source. Returns 1, or 0 when it does
// not fit or there is none.
int found_source(const MountScan& scan, char* source, std::size_t size)
{
    if (!scan.found || scan.found_cut || size == 0) {
        return 0;
    }
    std::size_t used = 0;
    for (const char* from = scan.found_raw; *from != '\0';) {
        if (used + 1 >= size) {
            return 0;
        }
        if (from[0] == '\\' && is_octal(from[1], '3') && is_octal(from[2], '7') && is_octal(from[3], '7')) {
            source[used++] = static_cast<char>((from[1] - '0') * 64 + (from[2] - '0') * 8 + (from[3] - '0'));
            from += 4;
        } else {
            source[used++] = *from++;
        }
    }
    source[used] = '\0';
    return 1;
}

bool mount_table_set_by_test() { return test_setting_holds() && mount_table_override[0] != '\0'; }

// Why a mount table that opened is no mount table: the system's word for what it is instead.
int not_a_table_error(mode_t mode) { return S_ISDIR(mode) ? EISDIR : EINVAL; }

// Reads the open table to its true end: a read that gives less than asked is no end, only a
// read that gives nothing is.
int scan_table(int fd, MountScan* scan)
{
    char* piece = reinterpret_cast<char*>(linux_reading_buffer());
    static_assert(MOUNT_TABLE_PIECE <= LINUX_READING_BUFFER_SIZE);
    std::size_t total = 0;
    for (;;) {
        const int fault = linux_injected_fault("read");
        const ssize_t got = fault != 0 ? -1 : read(fd, piece, MOUNT_TABLE_PIECE);
        if (fault != 0) {
            errno = fault;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return linux_read_failure(errno);
        }
        if (got == 0) {
            end_line(scan);
            return LINUX_READ_DONE;
        }
        total += static_cast<std::size_t>(got);
        if (total > MOUNT_TABLE_LIMIT) {
            return linux_read_failure(EFBIG);
        }
        for (ssize_t i = 0; i < got; ++i) {
            scan_character(scan, piece[i]);
        }
    }
}

// The kinds of file system that rest on no block device of this machine, by statfs's f_type:
// overlay, tmpfs, ramfs, NFS, SMB (cifs and smb2), FUSE (virtiofs too) and 9p.
constexpr unsigned long NO_BLOCK_DEVICE_TYPES[] = {
    0x794c7630UL, 0x01021994UL, 0x858458f6UL, 0x6969UL, 0xff534d42UL, 0xfe534d42UL, 0x65735546UL, 0x01021997UL,
};
constexpr unsigned long BTRFS_TYPE = 0x9123683eUL;

// The numbers "major:minor" of the first member, in name order, of the btrfs file system that
// holds "/", from its device list in sysfs (fs/btrfs/<fsid>/devices/, one entry per member).
int btrfs_member(dev_t* device)
{
    const int fd = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return linux_read_failure(errno);
    }
    btrfs_ioctl_fs_info_args info{};
    const int asked = ioctl(fd, BTRFS_IOC_FS_INFO, &info);
    const int error = errno;
    close(fd);
    if (asked != 0) {
        return linux_read_failure(error);
    }
    char relative[80];
    std::size_t used = static_cast<std::size_t>(std::snprintf(relative, sizeof relative, "fs/btrfs/"));
    for (std::size_t i = 0; i < sizeof info.fsid; ++i) {
        used += static_cast<std::size_t>(std::snprintf(relative + used, sizeof relative - used,
                                                       i == 4 || i == 6 || i == 8 || i == 10 ? "-%02x" : "%02x",
                                                       info.fsid[i]));
    }
    std::snprintf(relative + used, sizeof relative - used, "/devices");
    DIR* folder = nullptr;
    int outcome = linux_open_folder(relative, &folder);
    if (outcome != LINUX_READ_DONE) {
        // A kernel that mounts btrfs lists its devices: a list that is not there says nothing.
        return outcome == LINUX_READ_ABSENT ? linux_read_failure(ENOENT) : outcome;
    }
    char first[NAME_MAX + 1] = "";
    for (;;) {
        const dirent* entry = nullptr;
        outcome = linux_next_entry(folder, &entry);
        if (outcome != LINUX_READ_DONE || entry == nullptr) {
            break;
        }
        if (first[0] == '\0' || linux_natural_compare(entry->d_name, first) < 0) {
            std::snprintf(first, sizeof first, "%s", entry->d_name);
        }
    }
    closedir(folder);
    if (outcome != LINUX_READ_DONE) {
        return outcome;
    }
    if (first[0] == '\0') {
        return linux_read_failure(ENOENT);
    }
    char numbers[NUMBERS_SIZE];
    char path[sizeof relative + NAME_MAX + 8];
    std::snprintf(path, sizeof path, "%s/%s/dev", relative, first);
    char attribute[PATH_MAX];
    if (linux_sysfs_path(attribute, sizeof attribute, path) == 0) {
        return linux_read_failure(ENAMETOOLONG);
    }
    outcome = linux_read_attribute_at(AT_FDCWD, attribute, numbers, sizeof numbers);
    if (outcome != LINUX_READ_DONE) {
        return outcome == LINUX_READ_ABSENT ? linux_read_failure(ENOENT) : outcome;
    }
    unsigned major_number = 0;
    unsigned minor_number = 0;
    char end = '\0';
    if (std::sscanf(numbers, "%u:%u%c", &major_number, &minor_number, &end) != 2) {
        return linux_read_failure(EINVAL);
    }
    *device = makedev(major_number, minor_number);
    return LINUX_READ_DONE;
}

// "/" where the mount table cannot tell: no table (a chroot without /proc), or none that names
// "/" (a chroot below a mount point, whose mount is not shown inside it). The file system itself
// says what it is: btrfs names its devices, and the kinds that rest on no block device rest on
// none here either. Of any other kind, what holds "/" cannot be told.
int root_by_file_system(dev_t* device)
{
    struct statfs system {};
    if (const int fault = linux_injected_fault("statfs /"); fault != 0) {
        return linux_read_failure(fault);
    }
    if (statfs("/", &system) != 0) {
        return linux_read_failure(errno);
    }
    const auto type = static_cast<unsigned long>(system.f_type) & 0xffffffffUL;
    if (type == BTRFS_TYPE) {
        return btrfs_member(device);
    }
    for (const unsigned long kind : NO_BLOCK_DEVICE_TYPES) {
        if (type == kind) {
            return LINUX_READ_ABSENT;
        }
    }
    return linux_read_failure(ENOENT);
}

// The block device named by the mount table as the source of "/", into *device.
int root_source_device(dev_t* device)
{
    char source[RAW_SOURCE_SIZE];
    int outcome = LINUX_READ_ABSENT;
    if (mount_table_set_by_test()) {
        outcome = linux_root_source_in(mount_table_override, source, sizeof source);
    } else {
        outcome = linux_root_source_in(THREAD_MOUNT_TABLE, source, sizeof source);
        if (outcome == LINUX_READ_ABSENT) {
            outcome = linux_root_source_in(PROCESS_MOUNT_TABLE, source, sizeof source);
        }
    }
    const bool untold = outcome == LINUX_READ_ABSENT || (outcome == LINUX_READ_FAILED && linux_read_error() == ENOENT);
    if (untold && !mount_table_set_by_test()) {
        return root_by_file_system(device);
    }
    if (outcome == LINUX_READ_ABSENT) {
        // No mount table: whether "/" is on a disk cannot be told.
        return linux_read_failure(ENOENT);
    }
    if (outcome != LINUX_READ_DONE) {
        return outcome;
    }
    // Only a device node names a disk: "overlay", "tmpfs" and "server:/export" do not.
    if (std::strncmp(source, "/dev/", 5) != 0) {
        return LINUX_READ_ABSENT;
    }
    if (const int fault = linux_injected_fault(source); fault != 0) {
        return linux_read_failure(fault);
    }
    struct stat status {};
    if (linux_status_at(AT_FDCWD, source, &status, 0) != 0) {
        // A node that is not there (a chroot with an empty /dev) is no answer either.
        return linux_read_failure(errno);
    }
    if (!S_ISBLK(status.st_mode)) {
        return LINUX_READ_ABSENT;
    }
    *device = status.st_rdev;
    return LINUX_READ_DONE;
}

// value's decimal digits at out, which holds at least ten; returns how many.
std::size_t put_decimal(char* out, unsigned value)
{
    char digits[10];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = digits[count - 1 - i];
    }
    return count;
}

// "major:minor", as uevent and the mount table write a device's numbers; written by hand, as
// snprintf's parser alone cost more than the rest of the proof of "/".
int format_numbers(char* numbers, std::size_t size, dev_t device)
{
    char text[2 * 10 + 2];
    std::size_t length = put_decimal(text, major(device));
    text[length++] = ':';
    length += put_decimal(text + length, minor(device));
    if (length >= size) {
        return linux_read_failure(ENAMETOOLONG);
    }
    std::memcpy(numbers, text, length);
    numbers[length] = '\0';
    return LINUX_READ_DONE;
}

}  // namespace

void linux_set_root_device(const char* numbers)
{
    begin_test_setting();
    if (numbers != nullptr && std::strlen(numbers) < sizeof root_device) {
        std::memcpy(root_device, numbers, std::strlen(numbers) + 1);
    }
}

void linux_set_mount_table(const char* path)
{
    begin_test_setting();
    if (path != nullptr) {
        std::snprintf(mount_table_override, sizeof mount_table_override, "%s", path);
    } else {
        set_by_test = false;
    }
}

int linux_root_device(char* numbers, std::size_t size, bool* by_table)
{
    dev_t device = 0;
    const bool test_setting = test_setting_holds();
    if (by_table != nullptr) {
        *by_table = mount_table_set_by_test();
    }
    if (mount_table_set_by_test()) {
        const int outcome = root_source_device(&device);
        return outcome == LINUX_READ_DONE ? format_numbers(numbers, size, device) : outcome;
    }
    if (test_setting || !linux_sysfs_is_real()) {
        // A fixture tree knows only what the test set. Numbers with a major of 0 name no block
        // device, as in the system's lookup below.
        if (!test_setting || root_device[0] == '\0' || std::strncmp(root_device, "0:", 2) == 0 ||
            std::strlen(root_device) >= size) {
            return LINUX_READ_ABSENT;
        }
        std::memcpy(numbers, root_device, std::strlen(root_device) + 1);
        return LINUX_READ_DONE;
    }
    if (const int fault = linux_injected_fault("/"); fault != 0) {
        return linux_read_failure(fault);
    }
    struct stat status {};
    if (linux_status_at(AT_FDCWD, "/", &status, 0) != 0) {
        return linux_read_failure(errno);
    }
    device = status.st_dev;
    // A file system whose numbers are its own (btrfs) or that has no block device (overlay,
    // tmpfs, NFS) has a major number of 0, which no disk has; the mount table then names the
    // device it was mounted from, if any.
    if (major(device) == 0) {
        if (by_table != nullptr) {
            *by_table = true;
        }
        const int outcome = root_source_device(&device);
        if (outcome != LINUX_READ_DONE) {
            return outcome;
        }
    }
    return format_numbers(numbers, size, device);
}

namespace {

// Scans the mount table at path into *scan (emptied first).
int scan_table_at(const char* path, MountScan* scan)
{
    *scan = MountScan{};
    if (const int fault = linux_injected_fault(path); fault != 0) {
        return linux_read_outcome(fault);
    }
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return linux_read_outcome(errno);
    }
    // A FIFO or a device in the table's place would read as an empty or an endless table.
    struct stat status {};
    int outcome = LINUX_READ_DONE;
    if (linux_status_at(fd, "", &status, AT_EMPTY_PATH) != 0) {
        outcome = linux_read_failure(errno);
    } else if (!S_ISREG(status.st_mode)) {
        outcome = linux_read_failure(not_a_table_error(status.st_mode));
    }
    if (outcome == LINUX_READ_DONE) {
        outcome = scan_table(fd, scan);
    }
    close(fd);
    return outcome;
}

MountScan table_scan;

}  // namespace

int linux_root_source_in(const char* path, char* source, std::size_t size)
{
    const int outcome = scan_table_at(path, &table_scan);
    if (outcome != LINUX_READ_DONE) {
        return outcome;
    }
    if (found_source(table_scan, source, size) == 0) {
        // A table without "/" (a chroot that is no mount point) tells nothing either.
        return linux_read_failure(table_scan.found_cut ? ENAMETOOLONG : ENOENT);
    }
    return LINUX_READ_DONE;
}

int linux_root_type_in(const char* path, char* type, std::size_t size)
{
    const int outcome = scan_table_at(path, &table_scan);
    if (outcome != LINUX_READ_DONE) {
        return outcome;
    }
    const std::size_t length = std::strlen(table_scan.found_type);
    if (!table_scan.found || length == 0 || length >= size) {
        return linux_read_failure(ENOENT);
    }
    std::memcpy(type, table_scan.found_type, length + 1);
    return LINUX_READ_DONE;
}

int linux_root_source(const char* mountinfo, char* source, std::size_t size)
{
    static MountScan scan;
    scan = MountScan{};
    for (const char* at = mountinfo; *at != '\0'; ++at) {
        scan_character(&scan, *at);
    }
    end_line(&scan);
    return found_source(scan, source, size);
}
