#include "linux_sysfs.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr char DEFAULT_ROOT[] = "/sys";

// Leaves room under PATH_MAX for the longest relative path the layer appends.
char sysfs_root[PATH_MAX / 2] = "/sys";
LinuxPermanentAddressReader permanent_address_reader = linux_ethtool_permanent_address;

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
    permanent_address_reader =
        std::strcmp(sysfs_root, DEFAULT_ROOT) == 0 ? linux_ethtool_permanent_address : nullptr;
    linux_forget_adapters();
}

void linux_set_permanent_address_reader(LinuxPermanentAddressReader reader)
{
    permanent_address_reader = reader;
    linux_forget_adapters();
}

const char* linux_sysfs_root() { return sysfs_root; }

LinuxPermanentAddressReader linux_permanent_address_reader() { return permanent_address_reader; }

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

DIR* linux_open_folder(const char* relative)
{
    char path[PATH_MAX];
    if (linux_sysfs_path(path, sizeof path, relative) == 0) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    return opendir(path);
}

int linux_read_file(const char* path, char* buffer, std::size_t size, std::size_t* length)
{
    return linux_read_file_at(AT_FDCWD, path, buffer, size, length);
}

int linux_read_file_at(int folder, const char* path, char* buffer, std::size_t size, std::size_t* length)
{
    if (size == 0) {
        return 0;
    }
    const int fd = openat(folder, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    std::size_t total = 0;
    int ok = 1;
    while (total < size - 1) {
        const std::size_t asked = size - 1 - total;
        const ssize_t got = read(fd, buffer + total, asked);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            ok = 0;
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
    buffer[ok != 0 ? total : 0] = '\0';
    *length = ok != 0 ? total : 0;
    return ok;
}

int linux_read_attribute(const char* path, char* buffer, std::size_t size)
{
    return linux_read_attribute_at(AT_FDCWD, path, buffer, size);
}

int linux_read_attribute_at(int folder, const char* path, char* buffer, std::size_t size)
{
    std::size_t length = 0;
    if (linux_read_file_at(folder, path, buffer, size, &length) == 0) {
        return 0;
    }
    if (length > 0 && buffer[length - 1] == '\n') {
        buffer[length - 1] = '\0';
    }
    return 1;
}

int linux_link_name(const char* path, char* name, std::size_t size)
{
    return linux_link_name_at(AT_FDCWD, path, name, size);
}

int linux_link_name_at(int folder, const char* path, char* name, std::size_t size)
{
    char target[PATH_MAX];
    const ssize_t got = readlinkat(folder, path, target, sizeof target - 1);
    if (got <= 0) {
        return 0;
    }
    target[got] = '\0';
    const char* slash = std::strrchr(target, '/');
    const char* last = slash == nullptr ? target : slash + 1;
    const std::size_t length = std::strlen(last);
    if (length == 0 || length >= size) {
        return 0;
    }
    std::memcpy(name, last, length + 1);
    return 1;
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
