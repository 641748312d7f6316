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
#include <new>

#include "linux_errors.h"
#include "linux_sysfs.h"
#include "platform/platform.h"

namespace {

// The record that platform_query_adapters writes; its description follows it in the block.
struct AdapterRecord {
    const AdapterRecord* next;
    const wchar_t* description;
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

struct AdapterFacts {
    long ifindex;
    char name[IFNAMSIZ];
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
    const std::size_t bytes =
        sizeof(AdapterRecord) + (std::strlen(facts.description) + 1) * sizeof(wchar_t);
    return align_up(bytes, alignof(AdapterRecord));
}

// The interface being read: its name and the open class/net folder that lists it, from which
// its files are found.
struct Interface {
    int folder;
    const char* name;
};

bool interface_has(const Interface& interface, const char* leaf)
{
    char path[PATH_MAX / 4];
    struct stat status {};
    return linux_entry_path(path, sizeof path, interface.name, leaf) != 0 &&
           fstatat(interface.folder, path, &status, AT_SYMLINK_NOFOLLOW) == 0;
}

int read_interface_attribute(const Interface& interface, const char* leaf, char* buffer, std::size_t size)
{
    char path[PATH_MAX / 4];
    return linux_entry_path(path, sizeof path, interface.name, leaf) != 0 &&
                   linux_read_attribute_at(interface.folder, path, buffer, size) != 0
               ? 1
               : 0;
}

int read_interface_link_name(const Interface& interface, const char* leaf, char* name, std::size_t size)
{
    char path[PATH_MAX / 4];
    return linux_entry_path(path, sizeof path, interface.name, leaf) != 0 &&
                   linux_link_name_at(interface.folder, path, name, size) != 0
               ? 1
               : 0;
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

int read_current_address(const Interface& interface, AdapterFacts* facts)
{
    char text[3 * MAX_HARDWARE_ADDRESS + 8];
    long length = 0;
    if (read_interface_attribute(interface, "addr_len", text, sizeof text) == 0 ||
        parse_decimal(text, &length) == 0 || length < 0 ||
        length > static_cast<long>(MAX_HARDWARE_ADDRESS) ||
        read_interface_attribute(interface, "address", text, sizeof text) == 0) {
        return 0;
    }
    facts->address_length = static_cast<std::uint32_t>(length);
    return parse_address(text, facts->address_length, facts->address);
}

int read_permanent_address(AdapterFacts* facts)
{
    const LinuxPermanentAddressReader reader = linux_permanent_address_reader();
    if (reader == nullptr) {
        return 0;
    }
    std::uint8_t address[MAX_HARDWARE_ADDRESS] = {};
    const std::uint32_t length = reader(facts->name, address, sizeof address);
    const std::uint32_t kept = length < sizeof address ? length : sizeof address;
    bool any = false;
    for (std::uint32_t i = 0; i < kept; ++i) {
        any = any || address[i] != 0;
    }
    if (!any) {
        return 0;
    }
    facts->address_length = length;
    std::memcpy(facts->address, address, sizeof facts->address);
    return 1;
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
void append_ids(char* description, const Interface& interface, const char* vendor_leaf,
                const char* device_leaf)
{
    char vendor[ATTRIBUTE_SIZE];
    char device[ATTRIBUTE_SIZE];
    if (read_interface_attribute(interface, vendor_leaf, vendor, sizeof vendor) == 0 ||
        read_interface_attribute(interface, device_leaf, device, sizeof device) == 0) {
        return;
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
}

void append_attribute(char* description, const Interface& interface, const char* leaf)
{
    char text[ATTRIBUTE_SIZE];
    if (read_interface_attribute(interface, leaf, text, sizeof text) != 0) {
        append_words(description, text);
    }
}

void describe(const Interface& interface, AdapterFacts* facts)
{
    char word[ATTRIBUTE_SIZE];
    facts->description[0] = '\0';
    if (read_interface_link_name(interface, "device/driver", word, sizeof word) != 0) {
        append_words(facts->description, word);
    }
    char subsystem[ATTRIBUTE_SIZE] = "";
    if (read_interface_link_name(interface, "device/subsystem", subsystem, sizeof subsystem) != 0) {
        append_words(facts->description, subsystem);
    }
    if (std::strcmp(subsystem, "usb") == 0) {
        // A USB network device hangs off one of the USB device's interfaces; the ids and the
        // texts belong to the USB device.
        const bool own = interface_has(interface, "device/idVendor");
        append_ids(facts->description, interface, own ? "device/idVendor" : "device/../idVendor",
                   own ? "device/idProduct" : "device/../idProduct");
        append_attribute(facts->description, interface, own ? "device/manufacturer" : "device/../manufacturer");
        append_attribute(facts->description, interface, own ? "device/product" : "device/../product");
    } else {
        append_ids(facts->description, interface, "device/vendor", "device/device");
    }
}

std::uint32_t interface_type(const Interface& interface)
{
    if (interface_has(interface, "wireless") || interface_has(interface, "phy80211")) {
        return ADAPTER_TYPE_WIRELESS;
    }
    char text[ATTRIBUTE_SIZE];
    long type = 0;
    if (read_interface_attribute(interface, "type", text, sizeof text) != 0 &&
        parse_decimal(text, &type) != 0 && type == ARPHRD_ETHER_TYPE) {
        return ADAPTER_TYPE_ETHERNET;
    }
    return ADAPTER_TYPE_OTHER;
}

// Reads one interface; 0 when it is no adapter or vanished while being read.
int read_adapter(int folder, const char* name, AdapterFacts* facts)
{
    const Interface interface{folder, name};
    const std::size_t length = std::strlen(name);
    if (length >= sizeof facts->name || !interface_has(interface, "device")) {
        return 0;
    }
    std::memcpy(facts->name, name, length + 1);
    char text[ATTRIBUTE_SIZE];
    if (read_interface_attribute(interface, "ifindex", text, sizeof text) == 0 ||
        parse_decimal(text, &facts->ifindex) == 0) {
        return 0;
    }
    std::memset(facts->address, 0, sizeof facts->address);
    if (read_permanent_address(facts) == 0 && read_current_address(interface, facts) == 0) {
        return 0;
    }
    facts->type = interface_type(interface);
    describe(interface, facts);
    return 1;
}

bool comes_before(const AdapterFacts& left, const AdapterFacts& right)
{
    if (left.ifindex != right.ifindex) {
        return left.ifindex < right.ifindex;
    }
    return std::strcmp(left.name, right.name) < 0;
}

// Fills adapters[] in index order. Returns 0 or an error number.
std::uint32_t collect_adapters(std::size_t* count)
{
    *count = 0;
    DIR* folder = linux_open_folder("class/net");
    if (folder == nullptr) {
        return linux_error_from_errno(errno);
    }
    std::size_t found = 0;
    for (const dirent* entry = readdir(folder); entry != nullptr; entry = readdir(folder)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        AdapterFacts facts;
        if (read_adapter(dirfd(folder), entry->d_name, &facts) == 0) {
            continue;
        }
        // Insertion keeps the lowest indexes when there are too many.
        std::size_t at = found;
        while (at > 0 && comes_before(facts, adapters[at - 1])) {
            --at;
        }
        if (at >= MAX_ADAPTERS) {
            continue;
        }
        const std::size_t last = found < MAX_ADAPTERS ? found : MAX_ADAPTERS - 1;
        for (std::size_t i = last; i > at; --i) {
            adapters[i] = adapters[i - 1];
        }
        adapters[at] = facts;
        if (found < MAX_ADAPTERS) {
            ++found;
        }
    }
    closedir(folder);
    *count = found;
    return 0;
}

}  // namespace

std::uint32_t linux_ethtool_permanent_address(const char* name, std::uint8_t* address,
                                              std::uint32_t capacity)
{
    const std::size_t length = std::strlen(name);
    if (length >= IFNAMSIZ) {
        return 0;
    }
    const int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        return 0;
    }
    alignas(ethtool_perm_addr) unsigned char request[sizeof(ethtool_perm_addr) + MAX_HARDWARE_ADDRESS] = {};
    const std::uint32_t command = ETHTOOL_GPERMADDR;
    std::uint32_t size = MAX_HARDWARE_ADDRESS;
    std::memcpy(request + offsetof(ethtool_perm_addr, cmd), &command, sizeof command);
    std::memcpy(request + offsetof(ethtool_perm_addr, size), &size, sizeof size);
    ifreq interface {};
    std::memcpy(interface.ifr_name, name, length + 1);
    interface.ifr_data = reinterpret_cast<char*>(request);
    const int result = ioctl(sock, SIOCETHTOOL, &interface);
    close(sock);
    if (result < 0) {
        return 0;
    }
    std::memcpy(&size, request + offsetof(ethtool_perm_addr, size), sizeof size);
    if (size > MAX_HARDWARE_ADDRESS) {
        return 0;
    }
    std::memcpy(address, request + offsetof(ethtool_perm_addr, data), size < capacity ? size : capacity);
    return size;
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
}
