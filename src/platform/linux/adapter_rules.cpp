// The adapter rules of the Linux layer.
//
// Which interfaces: those of the process's own network namespace, as the kernel lists them over
// netlink (one RTM_GETLINK dump). sysfs is read only for what netlink does not tell (the device
// link, dev_port, the wireless marks, the driver and bus), and only where it shows the same
// interfaces: every interface of /sys/class/net must be in the dump under the same name with the
// same index, and the reverse. A process in a network namespace of its own that still sees the
// host's /sys (unshare -n) thus fails the query rather than take the host's interfaces with
// addresses its namespace cannot confirm. Where netlink is refused (a sandbox that allows only
// local sockets), /sys/class/net is the list, and the permanent addresses come from the ethtool
// request, which also answers for the process's own namespace.
//
// Which are adapters: those with a `device` link, that is those backed by a device (physical and
// paravirtual NICs, USB and Bluetooth network devices). Software-only interfaces (loopback,
// bridges, veth, tun/tap, ifb, bonds, VLANs, docker0) have none; their addresses are made anew
// at each boot and would make the identifier change. Order: the interface index.
//
// One per port: two Ethernet-type interfaces on one port of one device (a Wi-Fi card's station
// interface and the access-point or P2P interface it gets for a hotspot, with an address made up
// for it) are one adapter. The interface whose current address is the port's permanent one
// stands for the port, then the lowest index. A port has one permanent address: two interfaces
// that report different ones are two ports, whatever dev_port says (kernels before dev_port told
// the ports of one device apart otherwise).
//
// Type: 71 (IEEE 802.11) for an Ethernet-type interface (ARPHRD_ETHER) with a `wireless` folder
// or a `phy80211` link, 6 (Ethernet) for the other Ethernet-type ones, and 1 ("other") for the
// rest, which the common code never takes: the old mac80211 master interface (wmaster0, type 801)
// and monitor interfaces (803) carry a phy80211 link too, but are no adapter of their own.
//
// Address: the permanent hardware address where the kernel reports one (IFLA_PERM_ADDRESS, or
// the ethtool ETHTOOL_GPERMADDR request on kernels before 5.6 and without netlink), so that Wi-Fi
// address randomisation and address cloning leave the identifier alone; otherwise the current
// one. A permanent address of length 0 or of all zero bytes counts as not reported. The length is
// the real one; at most 8 bytes are kept.
//
// Description, so that the keyword exclusions of the common code see what identifies the
// device: the words, in this order and where present, of the driver's name (device/driver link:
// "e1000e", "iwlwifi", "rndis_host"); the bus or subsystem (device/subsystem link: "pci", "usb",
// "virtio", "bluetooth"); the maker's and model's ids as "vvvv:dddd" (for a USB device idVendor
// and idProduct of the USB device, the interface's parent, otherwise the device's `vendor` and
// `device`); for a USB device its `manufacturer` and `product` texts. A Bluetooth PAN interface
// thus mentions "bluetooth" and a USB RNDIS device "rndis_host". Only printable ASCII is kept;
// other bytes and runs of white space become one blank.
//
// What is an error: any read that fails for another reason than "not there" fails the query with
// the system's error number (EIO for one that would read as the query's own results). "Not there" is absence only for what an interface may lack (the
// device link and what hangs off it, dev_port, the wireless marks); an interface whose own files
// vanish between the listing and the reads was renamed or removed meanwhile, and the whole
// reading is made again (ADAPTER_READING_TRIES in all), as it is when sysfs and netlink disagree.

#include "adapter_rules.h"

#include <cerrno>
#include <cstring>

#include "linux_errors.h"

#include "platform/platform.h"

namespace {

constexpr std::uint32_t ADAPTER_TYPE_OTHER = 1;
constexpr unsigned ARPHRD_ETHER_TYPE = 1;

bool comes_before(const AdapterFacts& left, const AdapterFacts& right)
{
    if (left.ifindex != right.ifindex) {
        return left.ifindex < right.ifindex;
    }
    return std::strcmp(left.name, right.name) < 0;
}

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

// Whether facts should stand for its port instead of holder, which holds it now.
bool stands_for_port(const AdapterFacts& facts, const AdapterFacts& holder)
{
    if (facts.current_is_permanent != holder.current_is_permanent) {
        return facts.current_is_permanent;
    }
    return comes_before(facts, holder);
}

bool reported(const std::uint8_t* address, std::uint32_t length)
{
    const std::uint32_t kept = length < MAX_HARDWARE_ADDRESS ? length : MAX_HARDWARE_ADDRESS;
    for (std::uint32_t i = 0; i < kept; ++i) {
        if (address[i] != 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool is_adapter(bool has_device) { return has_device; }

bool wireless_matters(unsigned arphrd) { return arphrd == ARPHRD_ETHER_TYPE; }

std::uint32_t adapter_type(unsigned arphrd, bool wireless)
{
    if (arphrd != ARPHRD_ETHER_TYPE) {
        return ADAPTER_TYPE_OTHER;
    }
    return wireless ? ADAPTER_TYPE_WIRELESS : ADAPTER_TYPE_ETHERNET;
}

bool choose_address(AdapterFacts* facts, const std::uint8_t* current, std::uint32_t current_length,
                    const std::uint8_t* permanent, std::uint32_t permanent_length)
{
    const bool has_permanent = reported(permanent, permanent_length);
    const bool has_current = current != nullptr;
    if (!has_permanent && !has_current) {
        return false;
    }
    facts->has_permanent = has_permanent;
    const std::uint8_t* chosen = has_permanent ? permanent : current;
    const std::uint32_t length = has_permanent ? permanent_length : current_length;
    const std::uint32_t kept = length < sizeof facts->address ? length : sizeof facts->address;
    std::memset(facts->address, 0, sizeof facts->address);
    std::memcpy(facts->address, chosen, kept);
    facts->address_length = length;
    facts->current_is_permanent = has_permanent && has_current && current_length == permanent_length &&
                                  std::memcmp(current, permanent, kept) == 0;
    return true;
}

void add_adapter(AdapterFacts* adapters, std::size_t* count, const AdapterFacts& facts)
{
    for (std::size_t i = 0; i < *count; ++i) {
        if (same_port(facts, adapters[i])) {
            if (!stands_for_port(facts, adapters[i])) {
                return;
            }
            for (std::size_t j = i + 1; j < *count; ++j) {
                adapters[j - 1] = adapters[j];
            }
            --*count;
            break;
        }
    }
    // Insertion keeps the lowest indexes when there are too many.
    std::size_t at = *count;
    while (at > 0 && comes_before(facts, adapters[at - 1])) {
        --at;
    }
    if (at >= MAX_ADAPTERS) {
        return;
    }
    const std::size_t last = *count < MAX_ADAPTERS ? *count : MAX_ADAPTERS - 1;
    for (std::size_t i = last; i > at; --i) {
        adapters[i] = adapters[i - 1];
    }
    adapters[at] = facts;
    if (*count < MAX_ADAPTERS) {
        ++*count;
    }
}

void append_words(char* description, const char* text)
{
    std::size_t used = std::strlen(description);
    bool blank = true;
    for (; *text != '\0' && used + 1 < ADAPTER_DESCRIPTION_SIZE; ++text) {
        const unsigned char c = static_cast<unsigned char>(*text);
        if (c > 0x20 && c < 0x7F) {
            if (blank && used > 0 && used + 2 < ADAPTER_DESCRIPTION_SIZE) {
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

std::uint32_t linux_error_from_errno(int error)
{
    const auto number = static_cast<std::uint32_t>(error);
    if (error <= 0 || number == ADAPTER_QUERY_BUFFER_OVERFLOW || number == ADAPTER_QUERY_NO_DATA ||
        number == LINUX_ERROR_INTERFACES_DIFFER) {
        return EIO;
    }
    return number;
}
