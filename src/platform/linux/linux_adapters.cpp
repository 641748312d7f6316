// The network adapter query, read from sysfs (class/net).
//
// Which interfaces are adapters: those with a `device` link, that is those backed by a device
// (physical and paravirtual NICs, USB and Bluetooth network devices). Software-only interfaces
// (loopback, bridges, veth, tun/tap, ifb, bonds, VLANs, docker0) have none; their addresses are
// made anew at each boot and would make the identifier change. Order: the interface index.
//
// Type: 71 (IEEE 802.11) when the interface has a `wireless` folder or a `phy80211` link, 6
// (Ethernet) when its `type` is 1 (ARPHRD_ETHER), and 1 ("other") for the rest, which the
// common code never takes.
//
// Address: the permanent hardware address where the kernel reports one, so that Wi-Fi address
// randomisation and address cloning leave the identifier alone; otherwise the current one
// (`address`, `addr_len`). A permanent address of length 0 or of all zero bytes counts as not
// reported. The length is the real one; at most 8 bytes are kept.
//
// Description, so that the keyword exclusions of the common code see what identifies the
// device: the words, in this order and where present, of
//   - the driver's name (device/driver link), such as "e1000e", "iwlwifi", "rndis_host";
//   - the bus or subsystem (device/subsystem link), such as "pci", "usb", "virtio", "bluetooth";
//   - the maker's and model's ids as "vvvv:dddd": for a USB device idVendor and idProduct of the
//     USB device (the interface's parent), otherwise the device's `vendor` and `device`;
//   - for a USB device its `manufacturer` and `product` texts.
// A Bluetooth PAN interface thus mentions "bluetooth" and a USB RNDIS device "rndis_host"
// ("e1000e pci 8086:15bb", "rndis_host usb 0525:a4a2 Linux 6.1.0 with musb-hdrc RNDIS/Ethernet
// Gadget"). Only printable ASCII is kept; other bytes and runs of white space become one blank.

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <linux/ethtool.h>
#include <linux/sockios.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

#include "linux_errors.h"
#include "linux_sysfs.h"
#include "platform/platform.h"

namespace {

// The record that platform_query_adapters writes; its description follows it in the block.
struct AdapterRecord {
    const AdapterRecord* next;
    const wchar_t* description;
    const wchar_t* name;
    std::uint32_t address_length;
    std::uint32_t type;
    std::uint8_t address[8];
};

constexpr std::uint32_t ADAPTER_TYPE_OTHER = 1;
constexpr unsigned ARPHRD_ETHER_TYPE = 1;
constexpr std::uint32_t MAX_HARDWARE_ADDRESS = 32;  // the kernel's MAX_ADDR_LEN
// More device-backed interfaces than this are left out, the last by index.
constexpr std::size_t MAX_ADAPTERS = 256;
constexpr std::size_t DESCRIPTION_SIZE = 192;
constexpr std::size_t ATTRIBUTE_SIZE = 128;
constexpr std::size_t DEVICE_SIZE = 384;
// A path below an interface's entry: its name (under IFNAMSIZ) and a leaf such as
// "device/../manufacturer".
constexpr std::size_t LEAF_PATH_SIZE = 128;

struct AdapterFacts {
    long ifindex;
    long port;                    // dev_port: the port of a device with several
    char name[IFNAMSIZ];
    char device[DEVICE_SIZE];     // where the device sits in the tree, from the links
    char subsystem[ATTRIBUTE_SIZE];
    bool has_permanent;  // address holds the permanent address the driver reported
    bool current_is_permanent;
    std::uint8_t address[8];
    std::uint32_t address_length;
    std::uint32_t type;
    char description[DESCRIPTION_SIZE];
};

AdapterFacts adapters[MAX_ADAPTERS];

// The listing in adapters[] is taken once and then kept: each adapter source of a run queries
// the adapters, and a block found too small is queried again, and all of them are answered from
// one listing (which also keeps them from disagreeing should an interface come or go between
// the queries). Pointing the layer at another tree, or another permanent-address reader,
// forgets it.
bool listed = false;
std::size_t listed_count = 0;

std::uintptr_t align_up(std::uintptr_t value, std::size_t alignment)
{
    return (value + alignment - 1) & ~static_cast<std::uintptr_t>(alignment - 1);
}

std::size_t record_size(const AdapterFacts& facts)
{
    const std::size_t bytes = sizeof(AdapterRecord) +
                              (std::strlen(facts.description) + 1 + std::strlen(facts.name) + 1) * sizeof(wchar_t);
    return align_up(bytes, alignof(AdapterRecord));
}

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

int read_interface_attribute(const Interface& interface, const char* leaf, char* buffer, std::size_t size)
{
    char path[LEAF_PATH_SIZE];
    return linux_entry_path(path, sizeof path, interface.name, leaf) != 0
               ? linux_read_attribute_at(interface.folder, path, buffer, size)
               : linux_read_outcome(ENAMETOOLONG);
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

// Parses length bytes written as "aa:bb:..." and keeps the first 8.
int parse_address(const char* text, std::uint32_t length, std::uint8_t address[8])
{
    for (std::uint32_t i = 0; i < length; ++i) {
        const int high = hex_value(text[0]);
        const int low = high < 0 ? -1 : hex_value(text[1]);
        if (low < 0) {
            return 0;
        }
        if (i < 8) {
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

// The interface's current address into current (8 bytes kept) and its length.
int read_current_address(const Interface& interface, std::uint8_t current[8], std::uint32_t* current_length)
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
    *current_length = static_cast<std::uint32_t>(length);
    return parse_address(text, *current_length, current) != 0 ? LINUX_READ_DONE : LINUX_READ_ABSENT;
}

int read_permanent_address(AdapterFacts* facts)
{
    const LinuxPermanentAddressReader reader = linux_permanent_address_reader();
    if (reader == nullptr) {
        return LINUX_READ_ABSENT;
    }
    std::uint8_t address[MAX_HARDWARE_ADDRESS] = {};
    std::uint32_t length = 0;
    const int outcome = reader(facts->name, address, sizeof address, &length);
    if (outcome != LINUX_READ_DONE) {
        return outcome;
    }
    const std::uint32_t kept = length < sizeof address ? length : sizeof address;
    bool any = false;
    for (std::uint32_t i = 0; i < kept; ++i) {
        any = any || address[i] != 0;
    }
    if (!any) {
        return LINUX_READ_ABSENT;
    }
    facts->address_length = length;
    std::memcpy(facts->address, address, sizeof facts->address);
    return LINUX_READ_DONE;
}

// Appends text to the description as words: bytes outside printable ASCII count as blanks,
// and words are separated by one blank.
void append_words(char* description, const char* text)
{
    std::size_t used = std::strlen(description);
    bool blank = true;
    for (; *text != '\0' && used + 1 < DESCRIPTION_SIZE; ++text) {
        const unsigned char c = static_cast<unsigned char>(*text);
        if (c > 0x20 && c < 0x7F) {
            if (blank && used > 0 && used + 2 < DESCRIPTION_SIZE) {
                description[used++] = ' ';
            } else if (blank && used > 0) {
                break;
            }
            description[used++] = static_cast<char>(c);
            blank = false;
        } else {
            blank = true;
        }
    }
    description[used] = '\0';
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
    if (outcome == LINUX_READ_FAILED) {
        return outcome;
    }
    append_words(facts->description, subsystem);
    if (std::strcmp(subsystem, "usb") == 0) {
        // A USB network device hangs off one of the USB device's interfaces; the ids and the
        // texts belong to the USB device.
        const int own_ids = interface_has(interface, "device/idVendor");
        if (own_ids == LINUX_READ_FAILED) {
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
            if (each == LINUX_READ_FAILED) {
                return each;
            }
        }
        return LINUX_READ_DONE;
    }
    outcome = append_ids(facts->description, interface, "device/vendor", "device/device");
    return outcome == LINUX_READ_FAILED ? outcome : LINUX_READ_DONE;
}

// Where the interface's device sits: class/net/NAME's link text followed by the device link's
// ("devices/pci0000:00/0000:00:1f.6"), so that the interfaces of one device have the same place.
// An absolute device link gives its text alone. Absent: no device.
int device_place(const Interface& interface, char* place, std::size_t size)
{
    char device_path[LEAF_PATH_SIZE];
    static char device_text[PATH_MAX];
    static char entry_text[PATH_MAX];
    if (linux_entry_path(device_path, sizeof device_path, interface.name, "device") == 0) {
        return linux_read_outcome(ENAMETOOLONG);
    }
    int outcome = linux_link_text_at(interface.folder, device_path, device_text, sizeof device_text);
    if (outcome != LINUX_READ_DONE) {
        return outcome;
    }
    outcome = linux_link_text_at(interface.folder, interface.name, entry_text, sizeof entry_text);
    if (outcome == LINUX_READ_FAILED) {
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

// Only Ethernet-type interfaces (ARPHRD_ETHER) are Ethernet or wireless adapters: the old
// mac80211 master interface (wmaster0, type 801) and monitor interfaces (803) carry a phy80211
// link too, but are no adapter of their own.
int interface_type(const Interface& interface, std::uint32_t* type)
{
    *type = ADAPTER_TYPE_OTHER;
    long number = 0;
    int outcome = read_interface_number(interface, "type", &number);
    if (outcome != LINUX_READ_DONE || number != ARPHRD_ETHER_TYPE) {
        return outcome == LINUX_READ_FAILED ? outcome : LINUX_READ_DONE;
    }
    *type = ADAPTER_TYPE_ETHERNET;
    for (const char* leaf : {"wireless", "phy80211"}) {
        outcome = interface_has(interface, leaf);
        if (outcome == LINUX_READ_FAILED) {
            return outcome;
        }
        if (outcome == LINUX_READ_DONE) {
            *type = ADAPTER_TYPE_WIRELESS;
            break;
        }
    }
    return LINUX_READ_DONE;
}

// Reads one interface. LINUX_READ_ABSENT when it is no adapter or vanished while being read.
int read_adapter(int folder, const char* name, AdapterFacts* facts)
{
    const Interface interface{folder, name};
    const std::size_t length = std::strlen(name);
    if (length >= sizeof facts->name) {
        return LINUX_READ_ABSENT;
    }
    int outcome = device_place(interface, facts->device, sizeof facts->device);
    if (outcome != LINUX_READ_DONE) {
        return outcome;
    }
    std::memcpy(facts->name, name, length + 1);
    outcome = read_interface_number(interface, "ifindex", &facts->ifindex);
    if (outcome != LINUX_READ_DONE) {
        return outcome;
    }
    outcome = read_interface_number(interface, "dev_port", &facts->port);
    if (outcome == LINUX_READ_FAILED) {
        return outcome;
    }
    if (outcome == LINUX_READ_ABSENT) {
        facts->port = 0;
    }
    std::memset(facts->address, 0, sizeof facts->address);
    std::uint8_t current[8] = {};
    std::uint32_t current_length = 0;
    outcome = read_current_address(interface, current, &current_length);
    if (outcome == LINUX_READ_FAILED) {
        return outcome;
    }
    const bool has_current = outcome == LINUX_READ_DONE;
    outcome = read_permanent_address(facts);
    if (outcome == LINUX_READ_FAILED) {
        return outcome;
    }
    const bool has_permanent = outcome == LINUX_READ_DONE;
    facts->has_permanent = has_permanent;
    if (!has_permanent && !has_current) {
        return LINUX_READ_ABSENT;
    }
    facts->current_is_permanent =
        has_permanent && has_current && current_length == facts->address_length &&
        std::memcmp(current, facts->address, current_length < 8 ? current_length : 8) == 0;
    if (!has_permanent) {
        facts->address_length = current_length;
        std::memcpy(facts->address, current, sizeof facts->address);
    }
    outcome = interface_type(interface, &facts->type);
    if (outcome != LINUX_READ_DONE) {
        return outcome;
    }
    outcome = read_interface_link_name(interface, "device/subsystem", facts->subsystem, sizeof facts->subsystem);
    if (outcome == LINUX_READ_FAILED) {
        return outcome;
    }
    if (outcome == LINUX_READ_ABSENT) {
        facts->subsystem[0] = '\0';
    }
    return describe(interface, facts, facts->subsystem);
}

bool comes_before(const AdapterFacts& left, const AdapterFacts& right)
{
    if (left.ifindex != right.ifindex) {
        return left.ifindex < right.ifindex;
    }
    return std::strcmp(left.name, right.name) < 0;
}

// Two Ethernet-type interfaces on one port of one device: a Wi-Fi card's station interface and
// the access-point or P2P interface it gets for a hotspot, with an address made up for it.
// A port has one permanent address: two interfaces that report different ones are two ports,
// whatever dev_port says (kernels before dev_port told the ports of one device apart otherwise).
bool same_port(const AdapterFacts& left, const AdapterFacts& right)
{
    if (left.has_permanent && right.has_permanent &&
        (left.address_length != right.address_length ||
         std::memcmp(left.address, right.address, sizeof left.address) != 0)) {
        return false;
    }
    return left.type != ADAPTER_TYPE_OTHER && right.type != ADAPTER_TYPE_OTHER && left.port == right.port &&
           std::strcmp(left.device, right.device) == 0 && std::strcmp(left.subsystem, right.subsystem) == 0;
}

// Whether facts should stand for its port instead of holder, which holds it now: the interface
// whose address is the port's permanent one wins, then the lowest index.
bool stands_for_port(const AdapterFacts& facts, const AdapterFacts& holder)
{
    if (facts.current_is_permanent != holder.current_is_permanent) {
        return facts.current_is_permanent;
    }
    return comes_before(facts, holder);
}

// Adds facts to adapters[] (found long), keeping the index order and one interface per port.
void add_adapter(const AdapterFacts& facts, std::size_t* found)
{
    for (std::size_t i = 0; i < *found; ++i) {
        if (same_port(facts, adapters[i])) {
            if (!stands_for_port(facts, adapters[i])) {
                return;
            }
            for (std::size_t j = i + 1; j < *found; ++j) {
                adapters[j - 1] = adapters[j];
            }
            --*found;
            break;
        }
    }
    // Insertion keeps the lowest indexes when there are too many.
    std::size_t at = *found;
    while (at > 0 && comes_before(facts, adapters[at - 1])) {
        --at;
    }
    if (at >= MAX_ADAPTERS) {
        return;
    }
    const std::size_t last = *found < MAX_ADAPTERS ? *found : MAX_ADAPTERS - 1;
    for (std::size_t i = last; i > at; --i) {
        adapters[i] = adapters[i - 1];
    }
    adapters[at] = facts;
    if (*found < MAX_ADAPTERS) {
        ++*found;
    }
}

// Fills adapters[] in index order. Returns 0 or an error number.
std::uint32_t collect_adapters(std::size_t* count)
{
    *count = 0;
    DIR* folder = nullptr;
    const int opened = linux_open_folder("class/net", &folder);
    if (opened != LINUX_READ_DONE) {
        // Without the list itself there is no telling which adapters the machine has.
        return linux_error_from_errno(opened == LINUX_READ_ABSENT ? ENOENT : linux_read_error());
    }
    std::size_t found = 0;
    int outcome = LINUX_READ_DONE;
    for (;;) {
        const dirent* entry = nullptr;
        outcome = linux_next_entry(folder, &entry);
        if (outcome != LINUX_READ_DONE || entry == nullptr) {
            break;
        }
        static AdapterFacts facts;
        outcome = read_adapter(dirfd(folder), entry->d_name, &facts);
        if (outcome == LINUX_READ_FAILED) {
            break;
        }
        if (outcome == LINUX_READ_DONE) {
            add_adapter(facts, &found);
        }
    }
    closedir(folder);
    if (outcome == LINUX_READ_FAILED) {
        return linux_error_from_errno(linux_read_error());
    }
    *count = found;
    return 0;
}

}  // namespace

int linux_ethtool_permanent_address(const char* name, std::uint8_t* address, std::uint32_t capacity,
                                    std::uint32_t* length_read)
{
    *length_read = 0;
    const std::size_t length = std::strlen(name);
    if (length >= IFNAMSIZ) {
        return LINUX_READ_ABSENT;
    }
    if (const int fault = linux_injected_fault("socket"); fault != 0) {
        return linux_read_outcome(fault);
    }
    const int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        return linux_read_outcome(errno);
    }
    alignas(ethtool_perm_addr) unsigned char request[sizeof(ethtool_perm_addr) + MAX_HARDWARE_ADDRESS] = {};
    const std::uint32_t command = ETHTOOL_GPERMADDR;
    std::uint32_t size = MAX_HARDWARE_ADDRESS;
    std::memcpy(request + offsetof(ethtool_perm_addr, cmd), &command, sizeof command);
    std::memcpy(request + offsetof(ethtool_perm_addr, size), &size, sizeof size);
    ifreq interface {};
    std::memcpy(interface.ifr_name, name, length + 1);
    interface.ifr_data = reinterpret_cast<char*>(request);
    const int fault = linux_injected_fault(name);
    const int result = fault != 0 ? -1 : ioctl(sock, SIOCETHTOOL, &interface);
    const int error = fault != 0 ? fault : errno;
    close(sock);
    if (result < 0) {
        // A driver without the request, a device gone, or a system without the request at all
        // (qemu-user does not pass it on to the host's kernel) reports no permanent address; the
        // current one then stands. Anything else is a failure.
        const bool unreported =
            error == EOPNOTSUPP || error == EINVAL || error == ENODEV || error == ENXIO || error == ENOSYS;
        return unreported ? LINUX_READ_ABSENT : linux_read_outcome(error);
    }
    std::memcpy(&size, request + offsetof(ethtool_perm_addr, size), sizeof size);
    if (size > MAX_HARDWARE_ADDRESS) {
        return LINUX_READ_ABSENT;
    }
    std::memcpy(address, request + offsetof(ethtool_perm_addr, data), size < capacity ? size : capacity);
    *length_read = size;
    return LINUX_READ_DONE;
}

void linux_forget_adapters() { listed = false; }

std::uint32_t platform_query_adapters(void* block, std::uint32_t* size)
{
    if (!listed) {
        const std::uint32_t error = collect_adapters(&listed_count);
        if (error != 0) {
            return error;
        }
        listed = true;
    }
    const std::size_t count = listed_count;
    if (count == 0) {
        return ADAPTER_QUERY_NO_DATA;
    }
    // Records start at the first suitably aligned byte of the block.
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block);
    const std::size_t padding = align_up(start, alignof(AdapterRecord)) - start;
    std::size_t needed = padding;
    for (std::size_t i = 0; i < count; ++i) {
        needed += record_size(adapters[i]);
    }
    const std::size_t available = block == nullptr ? 0 : *size;
    if (needed > available) {
        // A misaligned block suggests the next may be misaligned too: ask for room to align it.
        const std::size_t asked = padding == 0 ? needed : needed - padding + alignof(AdapterRecord) - 1;
        *size = static_cast<std::uint32_t>(asked);
        return ADAPTER_QUERY_BUFFER_OVERFLOW;
    }
    unsigned char* place = static_cast<unsigned char*>(block) + padding;
    AdapterRecord* previous = nullptr;
    for (std::size_t i = 0; i < count; ++i) {
        const AdapterFacts& facts = adapters[i];
        AdapterRecord* record = new (place) AdapterRecord{};
        wchar_t* text = reinterpret_cast<wchar_t*>(place + sizeof(AdapterRecord));
        std::size_t n = 0;
        for (; facts.description[n] != '\0'; ++n) {
            text[n] = static_cast<wchar_t>(static_cast<unsigned char>(facts.description[n]));
        }
        text[n] = L'\0';
        record->description = text;
        wchar_t* name = text + n + 1;
        std::size_t m = 0;
        for (; facts.name[m] != '\0'; ++m) {
            name[m] = static_cast<wchar_t>(static_cast<unsigned char>(facts.name[m]));
        }
        name[m] = L'\0';
        record->name = name;
        record->address_length = facts.address_length;
        record->type = facts.type;
        std::memcpy(record->address, facts.address, sizeof record->address);
        if (previous != nullptr) {
            previous->next = record;
        }
        previous = record;
        place += record_size(facts);
    }
    return ADAPTER_QUERY_OK;
}

const void* platform_first_adapter(const void* block)
{
    if (block == nullptr) {
        return nullptr;
    }
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block);
    return reinterpret_cast<const void*>(align_up(start, alignof(AdapterRecord)));
}

void platform_read_adapter(const void* record, AdapterView* view)
{
    const AdapterRecord* adapter = static_cast<const AdapterRecord*>(record);
    view->next = adapter->next;
    view->address = adapter->address;
    view->address_length = adapter->address_length;
    view->type = adapter->type;
    view->description = adapter->description;
    view->name = adapter->name;
}
