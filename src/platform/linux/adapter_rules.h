#pragma once
// The Linux layer's rules for the adapter query. Linux has no list of network adapters: the
// layer makes one from the interfaces of the process's network namespace, and these rules say
// which interfaces are adapters, which stands for a port, which address it reports and when a
// reading of the interfaces cannot be trusted. adapter_rules.cpp states them in full; the files
// that read the kernel and sysfs only gather the facts below.

#include <net/if.h>

#include <cstddef>
#include <cstdint>

constexpr std::size_t ADAPTER_DEVICE_SIZE = 384;
constexpr std::size_t ADAPTER_SUBSYSTEM_SIZE = 128;
constexpr std::size_t ADAPTER_DESCRIPTION_SIZE = 192;
constexpr std::uint32_t MAX_HARDWARE_ADDRESS = 32;  // the kernel's MAX_ADDR_LEN

// More adapters than this are left out, the last by index.
constexpr std::size_t MAX_ADAPTERS = 256;

// A reading of the interfaces that saw them change (an interface renamed or removed between
// the listing and the reads of its files, or sysfs and netlink disagreeing) is made again, at
// most this many times in all; then the query fails with LINUX_ERROR_INTERFACES_DIFFER.
constexpr int ADAPTER_READING_TRIES = 3;

// The query's error when the readings never agreed: the interfaces kept changing, or /sys shows
// another network namespace than the process's own. Above every errno value.
constexpr std::uint32_t LINUX_ERROR_INTERFACES_DIFFER = 4096;

// What the layer learnt of one interface.
struct AdapterFacts {
    long ifindex;
    long port;                               // dev_port: the port of a device with several
    char name[IFNAMSIZ];
    char device[ADAPTER_DEVICE_SIZE];        // where the device sits in the tree, from the links
    char subsystem[ADAPTER_SUBSYSTEM_SIZE];  // the device's bus ("pci", "usb")
    char description[ADAPTER_DESCRIPTION_SIZE];
    bool has_permanent;                      // address is the permanent address the driver reported
    bool current_is_permanent;
    std::uint8_t address[8];
    std::uint32_t address_length;
    std::uint32_t type;
};

// Whether an interface is an adapter: it is backed by a device (it has a `device` link).
bool is_adapter(bool has_device);

// The adapter type of an interface of link type arphrd (ARPHRD_*), wireless when it has a
// `wireless` folder or a `phy80211` link.
std::uint32_t adapter_type(unsigned arphrd, bool wireless);
// Whether the wireless marks are worth reading for a link type: only for Ethernet-type ones.
bool wireless_matters(unsigned arphrd);

// Chooses the address that facts reports from the current one and the permanent one (length 0:
// none reported). Returns false when the interface reports neither, and is then no adapter.
bool choose_address(AdapterFacts* facts, const std::uint8_t* current, std::uint32_t current_length,
                    const std::uint8_t* permanent, std::uint32_t permanent_length);

// Adds facts to the adapters (count long, room for MAX_ADAPTERS), keeping the index order and
// one interface per port.
void add_adapter(AdapterFacts* adapters, std::size_t* count, const AdapterFacts& facts);

// Appends text to description (ADAPTER_DESCRIPTION_SIZE bytes) as words: printable ASCII only,
// one blank between words.
void append_words(char* description, const char* text);
