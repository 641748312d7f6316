// The walk through sysfs's block devices (disk_walker.h). What it reads is decided in
// disk_rules.cpp; here only how: sysfs's links read as texts where the tree has its usual shape,
// so that a disk's place costs no realpath, and the root's chain of devices followed with one
// path buffer, since a host thread's stack may be small.

#include "disk_walker.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "linux_sysfs.h"
#include "root_device.h"

namespace {

// A path below a listed entry: its name and a short leaf.
constexpr std::size_t LEAF_PATH_SIZE = LINUX_DISK_NAME_SIZE + 64;
// A path below a disk's entry, which may be the disk's own folder.
constexpr std::size_t ENTRY_PATH_SIZE = LINUX_DISK_PATH_SIZE + 64;
// A link text within sysfs; a longer one is left to realpath.
constexpr std::size_t LINK_TEXT_SIZE = sizeof DiskFacts{}.device_text;

// The walk's scratch, in the layer's reading buffer: a path being read (the sysfs root in it), a
// link's text and realpath's answer. Each is done with before the next read, and the root's chain
// is followed through them layer by layer; a folder opened for listing on the way forms its path
// where the walk's path is done with, never where the text is, which the chain's last link needs
// after its members are listed.
struct Scratch {
    static char* path() { return linux_reading_text(0); }
    static char* text() { return linux_reading_text(1); }
    static char* resolved() { return linux_reading_text(1); }
};
constexpr Scratch scratch{};
static_assert(LINK_TEXT_SIZE <= PATH_MAX);

// Formats "block/<name>/<leaf>" under the root.
int disk_path(char* path, std::size_t size, const char* name, const char* leaf)
{
    char relative[LEAF_PATH_SIZE + 8];
    std::size_t used = 0;
    relative[0] = '\0';
    return linux_append(relative, sizeof relative, &used, "block/") != 0 &&
                   linux_append(relative, sizeof relative, &used, name) != 0 &&
                   linux_append(relative, sizeof relative, &used, "/") != 0 &&
                   linux_append(relative, sizeof relative, &used, leaf) != 0 &&
                   linux_sysfs_path(path, size, relative) != 0
               ? 1
               : 0;
}

// Whether the entry's attribute holds "1"; an attribute that is not there does not.
int attribute_is_one(const DiskEntry& entry, const char* leaf, bool* one)
{
    char path[ENTRY_PATH_SIZE];
    char text[16];
    *one = false;
    if (linux_entry_path(path, sizeof path, entry.path, leaf) == 0) {
        return linux_read_outcome(ENAMETOOLONG);
    }
    const int outcome = linux_read_attribute_at(entry.folder, path, text, sizeof text);
    *one = outcome == LINUX_READ_DONE && std::strcmp(text, "1") == 0;
    return outcome == LINUX_READ_FAILED ? outcome : LINUX_READ_DONE;
}

// The absolute path of the disk's device folder, as realpath gives it, from the link texts
// alone where the tree has the shape of sysfs: the disk's entry block/NAME is a link to its
// folder under devices/ ("../devices/pci0000:00/.../block/sda"), whose device link points up to
// the device ("../../../0:0:0:0"), and the folders on the way are folders, not links. Taking the
// ".." out of the two texts then gives the path that realpath finds by reading one link for each
// of its components. Answers a read outcome, or OTHER_SHAPE when the tree has another shape
// (NAME a folder, an absolute link text, a path that does not fit) or the device link's text was
// too long to read whole. A disk that the root's chain reached is read at its own folder, which
// the chain's link gave already.
constexpr int OTHER_SHAPE = 2;
int device_path_from_links(const DiskEntry& entry, const DiskFacts& facts, const char* link_path, char* path,
                           std::size_t size)
{
    if (facts.device_text[0] == '\0') {
        return OTHER_SHAPE;
    }
    std::size_t used = 0;
    path[0] = '\0';
    if (entry.path[0] == '/') {
        if (linux_append(path, size, &used, entry.path) == 0 ||
            linux_follow_link_text(path, size, &used, std::strlen(linux_sysfs_root()), facts.device_text) == 0) {
            return OTHER_SHAPE;
        }
        return linux_exists_at(entry.folder, link_path, true);
    }
    const int outcome = linux_link_text_at(entry.folder, entry.path, scratch.text(), LINK_TEXT_SIZE);
    if (outcome == LINUX_READ_FAILED && linux_read_error() == ENAMETOOLONG) {
        return OTHER_SHAPE;
    }
    if (outcome == LINUX_READ_FAILED) {
        return outcome;
    }
    if (outcome == LINUX_READ_ABSENT) {
        return OTHER_SHAPE;
    }
    if (linux_append(path, size, &used, linux_sysfs_root()) == 0) {
        return OTHER_SHAPE;
    }
    const std::size_t floor = used;
    if (linux_append(path, size, &used, "/block") == 0 ||
        linux_follow_link_text(path, size, &used, floor, scratch.text()) == 0 ||
        linux_follow_link_text(path, size, &used, floor, facts.device_text) == 0) {
        return OTHER_SHAPE;
    }
    // realpath fails where the link leads nowhere.
    return linux_exists_at(entry.folder, link_path, true);
}

// The last and the second-last component of a link text ("sda2" and "sda" of
// "../../devices/.../block/sda/sda2"), into name and parent; empty when one does not fit.
void last_components(const char* text, char* name, char* parent)
{
    const char* end = text + std::strlen(text);
    const char* slash = end;
    while (slash > text && slash[-1] != '/') {
        --slash;
    }
    const char* parent_end = slash > text ? slash - 1 : text;
    const char* parent_start = parent_end;
    while (parent_start > text && parent_start[-1] != '/') {
        --parent_start;
    }
    const std::size_t name_length = static_cast<std::size_t>(end - slash);
    const std::size_t parent_length = static_cast<std::size_t>(parent_end - parent_start);
    name[0] = '\0';
    parent[0] = '\0';
    if (name_length < LINUX_DISK_NAME_SIZE) {
        std::memcpy(name, slash, name_length);
        name[name_length] = '\0';
    }
    if (parent_length < LINUX_DISK_NAME_SIZE) {
        std::memcpy(parent, parent_start, parent_length);
        parent[parent_length] = '\0';
    }
}

// The folder that the link relative (under the root, as "dev/block/8:0") leads to, from its text,
// into folder: empty where the tree has another shape (an absolute text, one that climbs above the
// root, a path that does not fit).
void linked_folder(const char* relative, const char* text, char* folder, std::size_t size)
{
    const char* slash = std::strrchr(relative, '/');
    std::size_t used = 0;
    folder[0] = '\0';
    if (slash == nullptr || linux_append(folder, size, &used, linux_sysfs_root()) == 0) {
        return;
    }
    const std::size_t floor = used;
    const std::size_t base = static_cast<std::size_t>(slash - relative);
    if (used + 1 + base >= size) {
        folder[0] = '\0';
        return;
    }
    folder[used++] = '/';
    std::memcpy(folder + used, relative, base);
    used += base;
    folder[used] = '\0';
    if (linux_follow_link_text(folder, size, &used, floor, text) == 0) {
        folder[0] = '\0';
    }
}

// Adds the whole disk name, reached through the link relative whose text is text.
void add_root_disk(RootDisks* disks, const char* name, const char* relative, const char* text)
{
    for (std::size_t i = 0; i < disks->count; ++i) {
        if (std::strcmp(disks->names[i], name) == 0) {
            return;
        }
    }
    if (disks->count < LINUX_MAX_ROOT_DISKS && std::strlen(name) < LINUX_DISK_NAME_SIZE) {
        linked_folder(relative, text, disks->folders[disks->count], sizeof disks->folders[disks->count]);
        std::memcpy(disks->names[disks->count++], name, std::strlen(name) + 1);
    }
}

int follow_block_device(const char* relative, int depth, RootDisks* disks);

struct MemberWalk {
    int depth;
    RootDisks* disks;
    bool any;
};

int follow_member(void* context, const char* name, unsigned char, std::uint64_t)
{
    auto* walk = static_cast<MemberWalk*>(context);
    walk->any = true;
    char next[LEAF_PATH_SIZE];
    if (linux_entry_path(next, sizeof next, "class/block", name) == 0) {
        return linux_read_outcome(ENAMETOOLONG);
    }
    const int outcome = follow_block_device(next, walk->depth + 1, walk->disks);
    return outcome == LINUX_READ_FAILED ? outcome : LINUX_READ_DONE;
}

// A device-mapper or md device names the devices it is made of in slaves/: follows each.
// *any tells whether it named one. The folder is listed raw into a small buffer of this level's
// own (the members are followed while it is read): a whole disk's empty folder takes one call.
int follow_members(const char* relative, int depth, RootDisks* disks, bool* any)
{
    *any = false;
    char members[LEAF_PATH_SIZE + 32];
    if (linux_entry_path(members, sizeof members, relative, "slaves") == 0) {
        return linux_read_outcome(ENAMETOOLONG);
    }
    int folder = -1;
    int outcome = linux_open_folder_fd(members, &folder);
    if (outcome != LINUX_READ_DONE) {
        return outcome;
    }
    alignas(8) unsigned char listing[512];
    MemberWalk walk{depth, disks, false};
    outcome = linux_list_open_folder(folder, listing, sizeof listing, follow_member, &walk);
    close(folder);
    *any = walk.any;
    return outcome == LINUX_READ_FAILED ? outcome : LINUX_READ_DONE;
}

// Follows the block device whose folder is relative (a link under the sysfs root, such as
// "dev/block/259:3" or "class/block/sda2") down to the whole disks it rests on: a partition to
// its disk, a device made of others to each of them, and a device made of none is a whole disk.
// LINUX_READ_ABSENT when relative is not there.
int follow_block_device(const char* relative, int depth, RootDisks* disks)
{
    if (depth > LINUX_MAX_STACK_DEPTH) {
        return LINUX_READ_DONE;
    }
    if (linux_sysfs_path(scratch.path(), PATH_MAX, relative) == 0) {
        return linux_read_outcome(ENAMETOOLONG);
    }
    int outcome = linux_link_text_at(AT_FDCWD, scratch.path(), scratch.text(), LINK_TEXT_SIZE);
    if (outcome != LINUX_READ_DONE) {
        return outcome;
    }
    char name[LINUX_DISK_NAME_SIZE];
    char parent[LINUX_DISK_NAME_SIZE];
    last_components(scratch.text(), name, parent);
    std::size_t used = std::strlen(scratch.path());
    if (linux_append(scratch.path(), PATH_MAX, &used, "/partition") == 0) {
        return linux_read_outcome(ENAMETOOLONG);
    }
    outcome = linux_exists_at(AT_FDCWD, scratch.path(), true);
    if (outcome == LINUX_READ_FAILED) {
        return outcome;
    }
    if (outcome == LINUX_READ_DONE) {
        disks->chain = depth == 0 && disks->chain == RootChain::disk ? RootChain::partition : RootChain::other;
        // A partition's folder lies in its disk's folder, and that disk may itself be made of
        // others (a partition of an md array).
        char next[LEAF_PATH_SIZE];
        if (parent[0] == '\0' || linux_entry_path(next, sizeof next, "class/block", parent) == 0) {
            return LINUX_READ_DONE;
        }
        outcome = follow_block_device(next, depth + 1, disks);
        return outcome == LINUX_READ_FAILED ? outcome : LINUX_READ_DONE;
    }
    bool any = false;
    outcome = follow_members(relative, depth, disks, &any);
    if (outcome == LINUX_READ_FAILED) {
        return outcome;
    }
    if (any) {
        disks->chain = RootChain::other;
    } else if (name[0] != '\0') {
        // No member was followed, so the text is still this device's.
        add_root_disk(disks, name, relative, scratch.text());
    }
    return LINUX_READ_DONE;
}

// The value of the line "KEY=value" of a uevent text, or null.
const char* event_value(const char* event, const char* key)
{
    const std::size_t key_length = std::strlen(key);
    for (const char* line = event; *line != '\0';) {
        if (std::strncmp(line, key, key_length) == 0 && line[key_length] == '=') {
            return line + key_length + 1;
        }
        const char* end = std::strchr(line, '\n');
        if (end == nullptr) {
            break;
        }
        line = end + 1;
    }
    return nullptr;
}

// Removes leading and trailing blanks (spaces, tabs and the line end) in place.
void strip_blanks(char* text)
{
    std::size_t start = 0;
    while (text[start] == ' ' || text[start] == '\t' || text[start] == '\n') {
        ++start;
    }
    std::size_t end = std::strlen(text);
    while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\n')) {
        --end;
    }
    std::memmove(text, text + start, end - start);
    text[end - start] = '\0';
}

}  // namespace

int linux_find_root(RootDisks* disks)
{
    disks->count = 0;
    disks->root[0] = '\0';
    disks->chain = RootChain::other;
    bool by_table = false;
    const int outcome = linux_root_device(disks->root, sizeof disks->root, &by_table);
    if (outcome != LINUX_READ_DONE) {
        disks->root[0] = '\0';
        return outcome == LINUX_READ_ABSENT ? LINUX_READ_DONE : outcome;
    }
    disks->chain = by_table ? RootChain::other : RootChain::disk;
    return LINUX_READ_DONE;
}

int linux_follow_root(RootDisks* disks)
{
    disks->count = 0;
    if (disks->root[0] == '\0') {
        disks->chain = RootChain::other;
        return LINUX_READ_DONE;
    }
    char relative[64];
    if (linux_entry_path(relative, sizeof relative, "dev/block", disks->root) == 0) {
        return linux_read_failure(ENAMETOOLONG);
    }
    const int outcome = follow_block_device(relative, 0, disks);
    if (disks->count != 1) {
        disks->chain = RootChain::other;
    }
    return outcome == LINUX_READ_ABSENT ? linux_read_failure(ENOENT) : outcome;
}

int linux_walk_root_disks(RootDisks* disks)
{
    const int outcome = linux_find_root(disks);
    return outcome == LINUX_READ_DONE ? linux_follow_root(disks) : outcome;
}

int linux_open_block_folder(int* folder)
{
    const int outcome = linux_open_folder_fd("block", folder);
    return outcome == LINUX_READ_ABSENT ? linux_read_failure(ENOENT) : outcome;
}

int linux_list_block_folder(int folder, DIR** listing)
{
    *listing = fdopendir(folder);
    if (*listing == nullptr) {
        const int error = errno;
        close(folder);
        return linux_read_failure(error);
    }
    return LINUX_READ_DONE;
}

int linux_read_disk_marks(const DiskEntry& entry, const char* name, DiskFacts* facts)
{
    if (std::strlen(name) >= sizeof facts->name) {
        return linux_read_failure(ENAMETOOLONG);
    }
    std::memcpy(facts->name, name, std::strlen(name) + 1);
    facts->has_device = false;
    facts->removable = false;
    facts->hidden = false;
    facts->device_path[0] = '\0';
    facts->device_text[0] = '\0';
    // Reading the device link's text also tells that it is a link; a text too long for the
    // buffer leaves the place to realpath.
    char link_path[ENTRY_PATH_SIZE];
    if (linux_entry_path(link_path, sizeof link_path, entry.path, "device") == 0) {
        return linux_read_outcome(ENAMETOOLONG);
    }
    int outcome = linux_link_text_at(entry.folder, link_path, facts->device_text, sizeof facts->device_text);
    if (outcome == LINUX_READ_FAILED && linux_read_error() == ENAMETOOLONG) {
        facts->device_text[0] = '\0';
        outcome = LINUX_READ_DONE;
    }
    if (outcome == LINUX_READ_FAILED) {
        return outcome;
    }
    facts->has_device = outcome == LINUX_READ_DONE;
    if (!facts->has_device) {
        return LINUX_READ_DONE;
    }
    outcome = attribute_is_one(entry, "removable", &facts->removable);
    if (outcome != LINUX_READ_DONE || facts->removable) {
        return outcome;
    }
    return attribute_is_one(entry, "hidden", &facts->hidden);
}

int linux_read_disk_place(const DiskEntry& entry, DiskFacts* facts)
{
    char link_path[ENTRY_PATH_SIZE];
    if (linux_entry_path(link_path, sizeof link_path, entry.path, "device") == 0) {
        return linux_read_outcome(ENAMETOOLONG);
    }
    const int from_links =
        device_path_from_links(entry, *facts, link_path, facts->device_path, sizeof facts->device_path);
    if (from_links != OTHER_SHAPE) {
        return from_links;
    }
    if (disk_path(scratch.path(), PATH_MAX, facts->name, "device") == 0) {
        return linux_read_outcome(ENAMETOOLONG);
    }
    const int outcome = linux_real_path(scratch.path(), scratch.resolved());
    if (outcome != LINUX_READ_DONE) {
        return outcome;
    }
    const std::size_t length = std::strlen(scratch.resolved());
    if (length >= sizeof facts->device_path) {
        return linux_read_outcome(ENAMETOOLONG);
    }
    std::memcpy(facts->device_path, scratch.resolved(), length + 1);
    return LINUX_READ_DONE;
}

int linux_read_disk_file(const char* name, const char* leaf, char* text, std::size_t size, std::size_t* length)
{
    if (disk_path(scratch.path(), PATH_MAX, name, leaf) == 0) {
        return linux_read_outcome(ENAMETOOLONG);
    }
    return linux_read_file_at(AT_FDCWD, scratch.path(), text, size, length);
}

bool linux_same_instance(const LinuxDiskInstance& left, const LinuxDiskInstance& right)
{
    return std::strcmp(left.numbers, right.numbers) == 0 && left.sequence == right.sequence;
}

namespace {

// The proof in a uevent text: "MAJOR=8\nMINOR=0\nDEVNAME=sda\nDEVTYPE=disk\nDISKSEQ=9\n".
int parse_instance(const char* event, LinuxDiskInstance* instance)
{
    const char* major = event_value(event, "MAJOR");
    const char* minor = event_value(event, "MINOR");
    const char* sequence = event_value(event, "DISKSEQ");
    if (major == nullptr || minor == nullptr || sequence == nullptr) {
        return LINUX_READ_ABSENT;
    }
    char* end = nullptr;
    errno = 0;
    instance->sequence = std::strtoull(sequence, &end, 10);
    if (errno != 0 || end == sequence || (*end != '\n' && *end != '\0')) {
        return LINUX_READ_ABSENT;
    }
    const int written = std::snprintf(instance->numbers, sizeof instance->numbers, "%.*s:%.*s",
                                      static_cast<int>(std::strcspn(major, "\n")), major,
                                      static_cast<int>(std::strcspn(minor, "\n")), minor);
    return written > 0 && static_cast<std::size_t>(written) < sizeof instance->numbers ? LINUX_READ_DONE
                                                                                       : LINUX_READ_ABSENT;
}

// Whether the line "KEY=value" of a uevent text holds value exactly.
bool event_holds(const char* event, const char* key, const char* value)
{
    const char* found = event_value(event, key);
    const std::size_t length = std::strlen(value);
    return found != nullptr && std::strncmp(found, value, length) == 0 &&
           (found[length] == '\n' || found[length] == '\0');
}

}  // namespace

int linux_disk_instance(const char* name, LinuxDiskInstance* instance)
{
    char event[512];
    std::size_t length = 0;
    const int outcome = linux_read_disk_file(name, "uevent", event, sizeof event, &length);
    return outcome == LINUX_READ_DONE ? parse_instance(event, instance) : outcome;
}

int linux_chain_disk_instance(const char* root, RootChain chain, const char* name, LinuxDiskInstance* instance)
{
    if (chain == RootChain::other || root[0] == '\0') {
        return LINUX_READ_ABSENT;
    }
    char relative[80];
    std::size_t used = 0;
    relative[0] = '\0';
    const bool formed = linux_append(relative, sizeof relative, &used, "dev/block/") != 0 &&
                        linux_append(relative, sizeof relative, &used, root) != 0 &&
                        linux_append(relative, sizeof relative, &used,
                                     chain == RootChain::partition ? "/../uevent" : "/uevent") != 0 &&
                        linux_sysfs_path(scratch.path(), PATH_MAX, relative) != 0;
    if (!formed) {
        return linux_read_outcome(ENAMETOOLONG);
    }
    char event[512];
    std::size_t length = 0;
    const int outcome = linux_read_file_at(AT_FDCWD, scratch.path(), event, sizeof event, &length);
    if (outcome != LINUX_READ_DONE) {
        return outcome;
    }
    // The numbers lead to that disk itself, or into its folder as one of its partitions.
    if (!event_holds(event, "DEVTYPE", "disk") || !event_holds(event, "DEVNAME", name)) {
        return LINUX_READ_ABSENT;
    }
    return parse_instance(event, instance);
}

int linux_read_disk_text(const char* name, const char* leaf, char* text, std::size_t size)
{
    std::size_t length = 0;
    const int outcome = linux_read_disk_file(name, leaf, text, size, &length);
    if (outcome != LINUX_READ_DONE) {
        text[0] = '\0';
        return outcome;
    }
    strip_blanks(text);
    return text[0] != '\0' ? LINUX_READ_DONE : LINUX_READ_ABSENT;
}

int linux_read_serial_page(const char* name, char* serial)
{
    std::size_t got = 0;
    const int outcome = linux_read_disk_file(name, "device/vpd_pg80", serial, LINUX_SERIAL_SIZE, &got);
    if (outcome != LINUX_READ_DONE) {
        return outcome;
    }
    if (got < 4) {
        return LINUX_READ_ABSENT;
    }
    // A 4-byte header holding the page's length in bytes 2 and 3, then the serial number.
    const std::size_t page_length = static_cast<std::size_t>(static_cast<unsigned char>(serial[2])) << 8 |
                                    static_cast<unsigned char>(serial[3]);
    const std::size_t length = got - 4 < page_length ? got - 4 : page_length;
    std::memmove(serial, serial + 4, length);
    serial[length] = '\0';
    // The text ends at its first zero byte, padding included.
    strip_blanks(serial);
    return serial[0] != '\0' ? LINUX_READ_DONE : LINUX_READ_ABSENT;
}
