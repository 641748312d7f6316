#include "linux_interface_files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "linux_sysfs.h"

namespace {

constexpr std::size_t ATTRIBUTE_SIZE = 128;
// A path below an interface's entry: its name (under IFNAMSIZ) and a leaf such as
// "device/../manufacturer".
constexpr std::size_t LEAF_PATH_SIZE = 128;
// A type no interface has: an entry of /sys/class/net whose type cannot be read.
constexpr unsigned UNKNOWN_LINK_TYPE = 0xFFFF;

// The interface being read: its name and the open class/net folder that lists it, from which
// its files are found.
struct Interface {
    int folder;
    const char* name;
};

// Each of these answers a read outcome (LINUX_READ_DONE, _ABSENT or _FAILED).
int interface_has(const Interface& interface, const char* leaf)
{
    char path[LEAF_PATH_SIZE];
    return linux_entry_path(path, sizeof path, interface.name, leaf) != 0
               ? linux_exists_at(interface.folder, path, false)
               : linux_read_outcome(ENAMETOOLONG);
}

// Whether an outcome ends the reading of the interface: a failure, or a sign that it changed.
bool halts(int outcome) { return outcome == LINUX_READ_FAILED || outcome == LINUX_LINKS_CHANGED; }

// An interface being unregistered keeps its files for a while, and the kernel answers their
// reads with EINVAL (the device is no longer alive) or ENODEV rather than ENOENT: it went
// meanwhile, as an entry gone would say, and the interfaces are to be listed again.
int read_interface_attribute(const Interface& interface, const char* leaf, char* buffer, std::size_t size)
{
    char path[LEAF_PATH_SIZE];
    if (linux_entry_path(path, sizeof path, interface.name, leaf) == 0) {
        return linux_read_outcome(ENAMETOOLONG);
    }
    const int outcome = linux_read_attribute_at(interface.folder, path, buffer, size);
    const bool vanishing = outcome == LINUX_READ_FAILED && (linux_read_error() == EINVAL || linux_read_error() == ENODEV);
    return vanishing ? LINUX_LINKS_CHANGED : outcome;
}

int read_interface_link_name(const Interface& interface, const char* leaf, char* name, std::size_t size)
{
    char path[LEAF_PATH_SIZE];
    return linux_entry_path(path, sizeof path, interface.name, leaf) != 0
               ? linux_link_name_at(interface.folder, path, name, size)
               : linux_read_outcome(ENAMETOOLONG);
}

int parse_decimal(const char* text, long* value)
{
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0) {
        return 0;
    }
    *value = parsed;
    return 1;
}

// A decimal attribute; an attribute that is there but holds no number counts as absent.
int read_interface_number(const Interface& interface, const char* leaf, long* value)
{
    char text[ATTRIBUTE_SIZE];
    const int outcome = read_interface_attribute(interface, leaf, text, sizeof text);
    if (outcome != LINUX_READ_DONE) {
        return outcome;
    }
    return parse_decimal(text, value) != 0 ? LINUX_READ_DONE : LINUX_READ_ABSENT;
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Parses length bytes written as "aa:bb:..." into address (MAX_HARDWARE_ADDRESS bytes).
int parse_address(const char* text, std::uint32_t length, std::uint8_t* address)
{
    for (std::uint32_t i = 0; i < length; ++i) {
        const int high = hex_value(text[0]);
        const int low = high < 0 ? -1 : hex_value(text[1]);
        if (low < 0) {
            return 0;
        }
        if (i < MAX_HARDWARE_ADDRESS) {
            address[i] = static_cast<std::uint8_t>(high * 16 + low);
        }
        text += 2;
        if (i + 1 < length) {
            if (*text != ':') {
                return 0;
            }
            ++text;
        }
    }
    return *text == '\0' ? 1 : 0;
}

// The interface's current address into link, as sysfs writes it.
int read_current_address(const Interface& interface, LinuxLink* link)
{
    long length = 0;
    int outcome = read_interface_number(interface, "addr_len", &length);
    if (outcome != LINUX_READ_DONE) {
        return outcome;
    }
    if (length < 0 || length > static_cast<long>(MAX_HARDWARE_ADDRESS)) {
        return LINUX_READ_ABSENT;
    }
    char text[3 * MAX_HARDWARE_ADDRESS + 8];
    outcome = read_interface_attribute(interface, "address", text, sizeof text);
    if (outcome != LINUX_READ_DONE) {
        return outcome;
    }
    link->address_length = static_cast<std::uint32_t>(length);
    return parse_address(text, link->address_length, link->address) != 0 ? LINUX_READ_DONE : LINUX_READ_ABSENT;
}

// Appends "vvvv:dddd" from two id attributes written as "0x8086" or "8086".
int append_ids(char* description, const Interface& interface, const char* vendor_leaf, const char* device_leaf)
{
    char vendor[ATTRIBUTE_SIZE];
    char device[ATTRIBUTE_SIZE];
    int outcome = read_interface_attribute(interface, vendor_leaf, vendor, sizeof vendor);
    if (outcome == LINUX_READ_DONE) {
        outcome = read_interface_attribute(interface, device_leaf, device, sizeof device);
    }
    if (outcome != LINUX_READ_DONE) {
        return outcome;
    }
    const char* v = std::strncmp(vendor, "0x", 2) == 0 ? vendor + 2 : vendor;
    const char* d = std::strncmp(device, "0x", 2) == 0 ? device + 2 : device;
    char ids[2 * ATTRIBUTE_SIZE + 2] = "";
    std::size_t used = 0;
    // Each part is shorter than ATTRIBUTE_SIZE, so the three fit.
    linux_append(ids, sizeof ids, &used, v);
    linux_append(ids, sizeof ids, &used, ":");
    linux_append(ids, sizeof ids, &used, d);
    append_words(description, ids);
    return LINUX_READ_DONE;
}

int append_attribute(char* description, const Interface& interface, const char* leaf)
{
    char text[ATTRIBUTE_SIZE];
    const int outcome = read_interface_attribute(interface, leaf, text, sizeof text);
    if (outcome == LINUX_READ_DONE) {
        append_words(description, text);
    }
    return outcome;
}

// What is absent is left out of the description; a failed read fails it.
int describe(const Interface& interface, AdapterFacts* facts, const char* subsystem)
{
    char word[ATTRIBUTE_SIZE];
    facts->description[0] = '\0';
    int outcome = read_interface_link_name(interface, "device/driver", word, sizeof word);
    if (outcome == LINUX_READ_DONE) {
        append_words(facts->description, word);
    }
    if (halts(outcome)) {
        return outcome;
    }
    append_words(facts->description, subsystem);
    if (std::strcmp(subsystem, "usb") == 0) {
        // A USB network device hangs off one of the USB device's interfaces; the ids and the
        // texts belong to the USB device.
        const int own_ids = interface_has(interface, "device/idVendor");
        if (halts(own_ids)) {
            return own_ids;
        }
        const bool own = own_ids == LINUX_READ_DONE;
        const int outcomes[] = {
            append_ids(facts->description, interface, own ? "device/idVendor" : "device/../idVendor",
                       own ? "device/idProduct" : "device/../idProduct"),
            append_attribute(facts->description, interface, own ? "device/manufacturer" : "device/../manufacturer"),
            append_attribute(facts->description, interface, own ? "device/product" : "device/../product"),
        };
        for (const int each : outcomes) {
            if (halts(each)) {
                return each;
            }
        }
        return LINUX_READ_DONE;
    }
    outcome = append_ids(facts->description, interface, "device/vendor", "device/device");
    return halts(outcome) ? outcome : LINUX_READ_DONE;
}

// Where the interface's device sits: class/net/NAME's link text followed by the device link's
// ("devices/pci0000:00/0000:00:1f.6"), so that the interfaces of one device have the same place.
// An absolute device link gives its text alone. Absent: no device.
int device_place(const Interface& interface, char* place, std::size_t size)
{
    char device_path[LEAF_PATH_SIZE];
    char* device_text = linux_reading_text(0);
    char* entry_text = linux_reading_text(1);
    if (linux_entry_path(device_path, sizeof device_path, interface.name, "device") == 0) {
        return linux_read_outcome(ENAMETOOLONG);
    }
    int outcome = linux_link_text_at(interface.folder, device_path, device_text, PATH_MAX);
    if (outcome != LINUX_READ_DONE) {
        return outcome;
    }
    outcome = linux_link_text_at(interface.folder, interface.name, entry_text, PATH_MAX);
    if (halts(outcome)) {
        return outcome;
    }
    // The device link is relative to the interface's folder: the target of class/net/NAME, or
    // class/net/NAME itself in a tree where it is a folder.
    std::size_t used = 0;
    place[0] = '\0';
    const bool folder_found =
        linux_append(place, size, &used, "class/net") != 0 &&
        (outcome == LINUX_READ_DONE ? linux_follow_link_text(place, size, &used, 0, entry_text) != 0
                                    : linux_append(place, size, &used, "/") != 0 &&
                                          linux_append(place, size, &used, interface.name) != 0);
    if (folder_found && linux_follow_link_text(place, size, &used, 0, device_text) != 0) {
        return LINUX_READ_DONE;
    }
    used = 0;
    place[0] = '\0';
    return linux_append(place, size, &used, device_text) != 0 ? LINUX_READ_DONE : linux_read_outcome(ENAMETOOLONG);
}


// ---- One interface, from sysfs ----

// Whether the interface has a wireless mark.
int read_wireless(const Interface& interface, bool* wireless)
{
    *wireless = false;
    for (const char* leaf : {"wireless", "phy80211"}) {
        const int outcome = interface_has(interface, leaf);
        if (outcome != LINUX_READ_ABSENT) {
            *wireless = outcome == LINUX_READ_DONE;
            return outcome;
        }
    }
    return LINUX_READ_DONE;
}

// Whether sysfs shows the interface under its name with the index expected: LINUX_READ_DONE, or
// LINUX_LINKS_CHANGED when it shows none or another.
int confirm_index(const Interface& interface, long expected)
{
    long index = 0;
    const int outcome = read_interface_number(interface, "ifindex", &index);
    if (halts(outcome)) {
        return outcome;
    }
    return outcome == LINUX_READ_DONE && index == expected ? LINUX_READ_DONE : LINUX_LINKS_CHANGED;
}

// What the interface's device tells: whether there is one, and its place, port, type, bus and
// description.
int read_device_facts(const Interface& interface, const LinuxLink& link, KnownInterface* entry)
{
    AdapterFacts* facts = &entry->facts;
    std::memset(entry, 0, sizeof *entry);
    entry->ifindex = link.ifindex;
    std::memcpy(entry->name, link.name, sizeof entry->name);
    std::memcpy(facts->name, link.name, sizeof facts->name);
    facts->ifindex = link.ifindex;
    int outcome = device_place(interface, facts->device, sizeof facts->device);
    entry->has_device = outcome == LINUX_READ_DONE;
    entry->adapter = is_adapter(entry->has_device);
    if (outcome != LINUX_READ_DONE) {
        return halts(outcome) ? outcome : LINUX_READ_DONE;
    }
    outcome = read_interface_number(interface, "dev_port", &facts->port);
    if (halts(outcome)) {
        return outcome;
    }
    bool wireless = false;
    if (wireless_matters(link.type)) {
        outcome = read_wireless(interface, &wireless);
        if (halts(outcome)) {
            return outcome;
        }
    }
    facts->type = adapter_type(link.type, wireless);
    outcome = read_interface_link_name(interface, "device/subsystem", facts->subsystem, sizeof facts->subsystem);
    if (halts(outcome)) {
        return outcome;
    }
    return describe(interface, facts, facts->subsystem);
}

// An interface of the dump: sysfs is read for its device only when it shows the same interface
// before and after, so that a rename or a removal meanwhile is seen.
}  // namespace

int linux_read_listed_interface(int folder, const LinuxLink& link, bool index_confirmed, ino_t entry_inode,
                                KnownInterface* entry)
{
    const Interface interface{folder, link.name};
    int outcome = index_confirmed ? LINUX_READ_DONE : confirm_index(interface, link.ifindex);
    if (outcome == LINUX_READ_DONE) {
        outcome = read_device_facts(interface, link, entry);
    }
    if (outcome != LINUX_READ_DONE) {
        return outcome;
    }
    // The entry under the name is the one listed, not one renamed or added there meanwhile: a
    // rename keeps an entry's inode, a new interface gets a new one. One fstatat, where the index
    // file took three calls.
    struct stat status {};
    const int fault = linux_injected_fault(link.name);
    if (fault != 0 || linux_status_at(folder, link.name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        outcome = linux_read_outcome(fault != 0 ? fault : errno);
        return outcome == LINUX_READ_ABSENT ? LINUX_LINKS_CHANGED : outcome;
    }
    return status.st_ino == entry_inode ? LINUX_READ_DONE : LINUX_LINKS_CHANGED;
}

int linux_read_interface_index(int folder, const char* name, long* index)
{
    const int outcome = read_interface_number(Interface{folder, name}, "ifindex", index);
    return outcome == LINUX_READ_ABSENT ? LINUX_LINKS_CHANGED : outcome;
}

int linux_device_link_inode(int folder, const char* name, ino_t* inode)
{
    *inode = 0;
    char path[LEAF_PATH_SIZE];
    if (linux_entry_path(path, sizeof path, name, "device") == 0) {
        return linux_read_outcome(ENAMETOOLONG);
    }
    if (const int fault = linux_injected_fault(path); fault != 0) {
        return linux_read_outcome(fault);
    }
    struct stat status {};
    if (linux_status_at(folder, path, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        const int outcome = linux_read_outcome(errno);
        return outcome == LINUX_READ_ABSENT ? LINUX_READ_DONE : outcome;
    }
    *inode = status.st_ino;
    return LINUX_READ_DONE;
}

// Where netlink is refused, an entry of /sys/class/net is the interface: its index, type and
// current address come from sysfs too. Every interface has them; one without was renamed or
// removed since the listing.
int linux_read_sysfs_interface(int folder, const char* name, LinuxLink* link, KnownInterface* entry)
{
    std::memset(link, 0, sizeof *link);
    std::memcpy(link->name, name, std::strlen(name) + 1);
    const Interface interface{folder, link->name};
    long type = 0;
    int outcome = read_interface_number(interface, "ifindex", &link->ifindex);
    if (outcome == LINUX_READ_DONE) {
        outcome = read_interface_number(interface, "type", &type);
        link->type = type >= 0 && type < static_cast<long>(UNKNOWN_LINK_TYPE) ? static_cast<unsigned>(type)
                                                                              : UNKNOWN_LINK_TYPE;
    }
    if (outcome == LINUX_READ_DONE) {
        outcome = read_device_facts(interface, *link, entry);
    }
    if (outcome == LINUX_READ_DONE && entry->adapter) {
        outcome = read_current_address(interface, link);
        link->has_address = outcome == LINUX_READ_DONE;
        // An address that does not parse is no address; a file gone is an interface gone.
        outcome = outcome == LINUX_READ_ABSENT && linux_exists_at(folder, name, false) == LINUX_READ_DONE
                      ? LINUX_READ_DONE
                      : outcome;
    }
    if (outcome == LINUX_READ_ABSENT) {
        return LINUX_LINKS_CHANGED;
    }
    return outcome == LINUX_READ_DONE ? confirm_index(interface, link->ifindex) : outcome;
}

int linux_confirm_interface_index(int folder, const char* name, long expected)
{
    return confirm_index(Interface{folder, name}, expected);
}
