#include "linux_sysfs.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char DEFAULT_ROOT[] = "/sys";

// Leaves room under PATH_MAX for the longest relative path the layer appends.
char sysfs_root[PATH_MAX / 2] = "/sys";
unsigned sysfs_generation = 0;
bool single_reading = false;
alignas(16) unsigned char reading_buffer[LINUX_READING_BUFFER_SIZE];
static_assert(LINUX_READING_BUFFER_SIZE >= 2 * PATH_MAX);

// first + "/" + second into path.
int join_path(char* path, std::size_t size, const char* first, const char* second)
{
    if (size == 0) {
        return 0;
    }
    path[0] = '\0';
    std::size_t used = 0;
    return linux_append(path, size, &used, first) != 0 && linux_append(path, size, &used, "/") != 0 &&
                   linux_append(path, size, &used, second) != 0
               ? 1
               : 0;
}

}  // namespace

// fstatat as the system call itself. glibc exports stat and fstatat as functions only since
// 2.33 (before, the header turned them into calls of __xstat and __fxstatat), so a library
// that calls them does not load on the older systems it is meant for. The kernel's record is
// the C library's struct stat on the 64-bit systems this layer is built for.
int linux_status_at(int folder, const char* path, struct stat* status, int flags)
{
    return static_cast<int>(syscall(SYS_newfstatat, folder, path, status, flags));
}

void linux_set_sysfs_root(const char* root)
{
    const char* chosen = root == nullptr ? DEFAULT_ROOT : root;
    std::size_t length = std::strlen(chosen);
    while (length > 1 && chosen[length - 1] == '/') {
        --length;
    }
    if (length >= sizeof sysfs_root) {
        return;
    }
    std::memcpy(sysfs_root, chosen, length);
    sysfs_root[length] = '\0';
    ++sysfs_generation;
}

const char* linux_sysfs_root() { return sysfs_root; }

unsigned char* linux_reading_buffer() { return reading_buffer; }

char* linux_reading_text(int which) { return reinterpret_cast<char*>(reading_buffer) + (which != 0 ? PATH_MAX : 0); }

void linux_set_single_reading() { single_reading = true; }

bool linux_single_reading() { return single_reading; }

bool linux_sysfs_is_real() { return std::strcmp(sysfs_root, DEFAULT_ROOT) == 0; }

unsigned linux_sysfs_generation() { return sysfs_generation; }

int linux_append(char* path, std::size_t size, std::size_t* used, const char* text)
{
    const std::size_t length = std::strlen(text);
    if (*used >= size || length >= size - *used) {
        return 0;
    }
    std::memcpy(path + *used, text, length + 1);
    *used += length;
    return 1;
}

int linux_sysfs_path(char* path, std::size_t size, const char* relative)
{
    return join_path(path, size, sysfs_root, relative);
}

int linux_entry_path(char* path, std::size_t size, const char* name, const char* leaf)
{
    return join_path(path, size, name, leaf);
}

int linux_follow_link_text(char* path, std::size_t size, std::size_t* used, std::size_t floor, const char* text)
{
    if (text[0] == '/') {
        return 0;
    }
    while (*text != '\0') {
        const char* end = std::strchr(text, '/');
        const std::size_t length = end == nullptr ? std::strlen(text) : static_cast<std::size_t>(end - text);
        if (length == 2 && text[0] == '.' && text[1] == '.') {
            if (*used <= floor) {
                return 0;
            }
            while (*used > floor && path[*used - 1] != '/') {
                --*used;
            }
            if (*used > floor) {
                --*used;  // the separator before the dropped component
            }
            path[*used] = '\0';
        } else if (length != 0 && !(length == 1 && text[0] == '.')) {
            if (*used + 1 + length >= size) {
                return 0;
            }
            path[(*used)++] = '/';
            std::memcpy(path + *used, text, length);
            *used += length;
            path[*used] = '\0';
        }
        text += length;
        if (*text == '/') {
            ++text;
        }
    }
    return 1;
}

namespace {

LinuxFaultHook fault_hook = nullptr;
int read_error = 0;

// The outcome of a failed system call, errno as it left it.
int failed_call() { return linux_read_outcome(errno); }

// Whether the folder's listing is at its end, asked of the system itself: errno cannot tell
// when a host's signal handler that does not restore it ran inside readdir. A listing that
// failed part way is not at its end.
bool listing_ended(DIR* folder)
{
    alignas(8) char entries[512];
    return syscall(SYS_getdents64, dirfd(folder), entries, sizeof entries) == 0;
}

}  // namespace

void linux_set_fault_hook(LinuxFaultHook hook) { fault_hook = hook; }

int linux_injected_fault(const char* what) { return fault_hook != nullptr ? fault_hook(what) : 0; }

int linux_read_error() { return read_error; }

int linux_read_failure(int error)
{
    read_error = error != 0 ? error : EIO;
    return LINUX_READ_FAILED;
}

int linux_read_outcome(int error)
{
    if (error == ENOENT || error == ENOTDIR) {
        return LINUX_READ_ABSENT;
    }
    read_error = error != 0 ? error : EIO;
    return LINUX_READ_FAILED;
}

int linux_open_folder(const char* relative, DIR** folder)
{
    char* path = linux_reading_text(0);
    if (linux_sysfs_path(path, PATH_MAX, relative) == 0) {
        return linux_read_outcome(ENAMETOOLONG);
    }
    if (const int fault = linux_injected_fault(path); fault != 0) {
        return linux_read_outcome(fault);
    }
    *folder = opendir(path);
    return *folder != nullptr ? LINUX_READ_DONE : failed_call();
}

int linux_open_folder_fd(const char* relative, int* fd)
{
    char* path = linux_reading_text(0);
    if (linux_sysfs_path(path, PATH_MAX, relative) == 0) {
        return linux_read_outcome(ENAMETOOLONG);
    }
    if (const int fault = linux_injected_fault(path); fault != 0) {
        return linux_read_outcome(fault);
    }
    *fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return *fd >= 0 ? LINUX_READ_DONE : failed_call();
}

namespace {

// getdents64's largest record: its 19 bytes before the name, a name of NAME_MAX bytes and its
// terminator, rounded up to 8.
constexpr std::size_t LARGEST_RECORD = 280;

}  // namespace

int linux_list_open_folder(int fd, unsigned char* buffer, std::size_t size, LinuxEntryVisitor visit, void* context)
{
    for (;;) {
        const int fault = linux_injected_fault("readdir");
        const long got = fault != 0 ? -1 : syscall(SYS_getdents64, fd, buffer, size);
        if (got < 0 && fault == 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            // A listing cut short would leave entries out: never absence.
            return linux_read_failure(fault != 0 ? fault : errno);
        }
        if (got == 0) {
            return LINUX_READ_DONE;
        }
        for (std::size_t at = 0; at + 19 < static_cast<std::size_t>(got);) {
            std::uint64_t inode = 0;
            unsigned short record = 0;
            std::memcpy(&inode, buffer + at, sizeof inode);
            std::memcpy(&record, buffer + at + 16, sizeof record);
            const unsigned char type = buffer[at + 18];
            const char* name = reinterpret_cast<const char*>(buffer + at + 19);
            if (record == 0) {
                return linux_read_failure(EIO);
            }
            at += record;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
                continue;
            }
            const int outcome = visit(context, name, type, inode);
            if (outcome != LINUX_READ_DONE) {
                return outcome;
            }
        }
        // sysfs fills the buffer while the next record fits.
        if (linux_sysfs_is_real() && static_cast<std::size_t>(got) + LARGEST_RECORD <= size) {
            return LINUX_READ_DONE;
        }
    }
}

int linux_next_entry(DIR* folder, const dirent** entry)
{
    for (;;) {
        // readdir leaves errno alone at the end of the listing and sets it on a failure; a
        // listing cut short by any failure would leave entries out, so none counts as absence.
        const int fault = linux_injected_fault("readdir");
        errno = fault;
        const dirent* next = fault != 0 ? nullptr : readdir(folder);
        if (next == nullptr) {
            const int error = errno;
            *entry = nullptr;
            if (error == 0 || (fault == 0 && listing_ended(folder))) {
                return LINUX_READ_DONE;
            }
            read_error = error;
            return LINUX_READ_FAILED;
        }
        if (next->d_name[0] == '.' &&
            (next->d_name[1] == '\0' || (next->d_name[1] == '.' && next->d_name[2] == '\0'))) {
            continue;
        }
        *entry = next;
        return LINUX_READ_DONE;
    }
}

int linux_read_file_at(int folder, const char* path, char* buffer, std::size_t size, std::size_t* length)
{
    *length = 0;
    if (size == 0) {
        return linux_read_outcome(EINVAL);
    }
    buffer[0] = '\0';
    if (const int fault = linux_injected_fault(path); fault != 0) {
        return linux_read_outcome(fault);
    }
    const int fd = openat(folder, path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return failed_call();
    }
    std::size_t total = 0;
    int outcome = LINUX_READ_DONE;
    while (total < size - 1) {
        const std::size_t asked = size - 1 - total;
        const int fault = linux_injected_fault("read");
        const ssize_t got = fault != 0 ? -1 : read(fd, buffer + total, asked);
        if (fault != 0) {
            errno = fault;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            // A file that vanished while open is a failure too: it was there.
            read_error = errno != 0 ? errno : EIO;
            outcome = LINUX_READ_FAILED;
            break;
        }
        total += static_cast<std::size_t>(got);
        // Fewer bytes than asked is the end of the file, for the files on disk and the sysfs
        // attributes alike (an attribute is produced whole, and what is asked stays under a
        // page); one read spares each file the read that would find nothing more.
        if (static_cast<std::size_t>(got) < asked) {
            break;
        }
    }
    close(fd);
    if (outcome != LINUX_READ_DONE) {
        total = 0;
    }
    buffer[total] = '\0';
    *length = total;
    return outcome;
}

int linux_read_attribute_at(int folder, const char* path, char* buffer, std::size_t size)
{
    std::size_t length = 0;
    const int outcome = linux_read_file_at(folder, path, buffer, size, &length);
    if (outcome == LINUX_READ_DONE && length > 0 && buffer[length - 1] == '\n') {
        buffer[length - 1] = '\0';
    }
    return outcome;
}

int linux_link_text_at(int folder, const char* path, char* text, std::size_t size)
{
    if (const int fault = linux_injected_fault(path); fault != 0) {
        return linux_read_outcome(fault);
    }
    const ssize_t got = readlinkat(folder, path, text, size - 1);
    if (got < 0) {
        // A path that is there but no link counts as no link.
        return errno == EINVAL ? LINUX_READ_ABSENT : failed_call();
    }
    if (static_cast<std::size_t>(got) >= size - 1) {
        return linux_read_outcome(ENAMETOOLONG);
    }
    text[got] = '\0';
    return got == 0 ? LINUX_READ_ABSENT : LINUX_READ_DONE;
}

int linux_link_name_at(int folder, const char* path, char* name, std::size_t size)
{
    char* target = linux_reading_text(1);
    const int outcome = linux_link_text_at(folder, path, target, PATH_MAX);
    if (outcome != LINUX_READ_DONE) {
        return outcome;
    }
    const char* slash = std::strrchr(target, '/');
    const char* last = slash == nullptr ? target : slash + 1;
    const std::size_t length = std::strlen(last);
    if (length == 0) {
        return LINUX_READ_ABSENT;
    }
    if (length >= size) {
        return linux_read_outcome(ENAMETOOLONG);
    }
    std::memcpy(name, last, length + 1);
    return LINUX_READ_DONE;
}

int linux_exists_at(int folder, const char* path, bool follow)
{
    if (const int fault = linux_injected_fault(path); fault != 0) {
        return linux_read_outcome(fault);
    }
    struct stat status {};
    return linux_status_at(folder, path, &status, follow ? 0 : AT_SYMLINK_NOFOLLOW) == 0 ? LINUX_READ_DONE : failed_call();
}

int linux_real_path(const char* path, char* resolved)
{
    if (const int fault = linux_injected_fault(path); fault != 0) {
        return linux_read_outcome(fault);
    }
    return realpath(path, resolved) != nullptr ? LINUX_READ_DONE : failed_call();
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int linux_natural_compare(const char* left, const char* right)
{
    const char* const left_text = left;
    const char* const right_text = right;
    while (*left != '\0' && *right != '\0') {
        if (is_digit(*left) && is_digit(*right)) {
            while (*left == '0' && is_digit(left[1])) {
                ++left;
            }
            while (*right == '0' && is_digit(right[1])) {
                ++right;
            }
            std::size_t left_digits = 0;
            std::size_t right_digits = 0;
            while (is_digit(left[left_digits])) {
                ++left_digits;
            }
            while (is_digit(right[right_digits])) {
                ++right_digits;
            }
            // Without leading zeros, the longer run is the larger number.
            if (left_digits != right_digits) {
                return left_digits < right_digits ? -1 : 1;
            }
            const int order = std::strncmp(left, right, left_digits);
            if (order != 0) {
                return order;
            }
            left += left_digits;
            right += right_digits;
            continue;
        }
        if (*left != *right) {
            return static_cast<unsigned char>(*left) < static_cast<unsigned char>(*right) ? -1 : 1;
        }
        ++left;
        ++right;
    }
    if (*left != *right) {
        return *left == '\0' ? -1 : 1;
    }
    // Equal by value ("07" and "7"): the plain order keeps the result total.
    return std::strcmp(left_text, right_text);
}
