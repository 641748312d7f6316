#pragma once
// What the kernel itself tells of the process's own network namespace: its interfaces, from one
// RTM_GETLINK dump over netlink (NETLINK_ROUTE), and an interface's permanent address, from the
// ethtool request. Both answer for the namespace of the process, which sysfs may not show.

#include <net/if.h>

#include <cstddef>
#include <cstdint>

#include "adapter_rules.h"

// A parent device's name or bus longer than this is kept as its first bytes and its length.
constexpr std::size_t LINK_PARENT_SIZE = 64;

// One interface of the dump.
struct LinuxLink {
    long ifindex;
    unsigned type;                                  // ARPHRD_*
    char name[IFNAMSIZ];
    bool has_address;                               // the current address is known
    std::uint32_t address_length;                   // IFLA_ADDRESS; 0 when it has none
    std::uint8_t address[MAX_HARDWARE_ADDRESS];
    std::uint32_t permanent_length;                 // IFLA_PERM_ADDRESS; 0 when none came
    std::uint8_t permanent[MAX_HARDWARE_ADDRESS];
    // The device the interface hangs off (IFLA_PARENT_DEV_NAME and _BUS_NAME, from Linux 5.17):
    // lengths 0 when the kernel told none, for an interface without a device or an older kernel.
    std::uint32_t parent_length;
    char parent[LINK_PARENT_SIZE];
    std::uint32_t parent_bus_length;
    char parent_bus[LINK_PARENT_SIZE];
};

// Besides the read outcomes of linux_sysfs.h: the kernel marked the dump as interrupted by a
// change of the interfaces, so it is to be taken again.
constexpr int LINUX_LINKS_CHANGED = 2;

// Lists the interfaces into links (room for capacity); *count receives how many there are, which
// may exceed capacity: then nothing past capacity was kept and the caller asks again with room.
// Returns LINUX_READ_DONE; LINUX_READ_ABSENT when the system refuses netlink sockets (a sandbox),
// or the dump's request or answer (a security module), so that the caller lists /sys/class/net
// instead; LINUX_LINKS_CHANGED; or LINUX_READ_FAILED
// with the error kept for linux_read_error().
using LinuxLinkLister = int (*)(LinuxLink* links, std::size_t capacity, std::size_t* count);
int linux_netlink_links(LinuxLink* links, std::size_t capacity, std::size_t* count);
// How many interfaces /sys/class/net listed just before the dump (0: unknown): once the dump
// has brought as many, its end is not waited for. What it would still bring was added after the
// listing, which the reading answers for; an interface it left out is found missing either way.
void linux_netlink_expect(std::size_t listed);
// Asks the kernel for one interface by its index, as the dump leaves out an interface whose
// message outgrows the dump's datagrams (one with hundreds of alternative names). Returns
// LINUX_READ_DONE with the interface in *link, LINUX_LINKS_CHANGED when there is no such interface
// (any more), LINUX_READ_ABSENT where netlink is refused, or LINUX_READ_FAILED.
using LinuxLinkFetcher = int (*)(long ifindex, LinuxLink* link);
int linux_netlink_link(long ifindex, LinuxLink* link);

// Asks the kernel for the interfaces of count indexes (in one request on a socket of its own,
// whose namespace cookie *cookie receives, 0 where the kernel tells none), each into links at the
// index's place: what is kept of a namespace's interfaces is proven by its listing in sysfs, and
// only the adapters' addresses are asked anew. Returns LINUX_READ_DONE; LINUX_LINKS_CHANGED when
// an index has no interface (any more); LINUX_READ_ABSENT where netlink or the request is refused
// (the reading then starts afresh); or LINUX_READ_FAILED.
using LinuxLinkRefresher = int (*)(const long* indexes, std::size_t count, LinuxLink* links, std::uint64_t* cookie);
int linux_netlink_refresh(const long* indexes, std::size_t count, LinuxLink* links, std::uint64_t* cookie);

// Whether the running kernel tells each interface's parent device in its answers (5.17 and
// later), asked of the system once.
bool linux_kernel_tells_parents();

// The network namespace that the last dump listed, by the kernel's cookie for it (unique while
// the system runs), or 0 where the kernel (before 5.14) tells none.
std::uint64_t linux_netlink_namespace_cookie();

// Reads the netlink messages of one datagram of the dump (data, length bytes) that answer the
// request numbered sequence, adding each RTM_NEWLINK to links as linux_netlink_links does.
// Returns LINUX_READ_DONE at the dump's end (NLMSG_DONE), LINUX_READ_ABSENT when more is to come,
// LINUX_LINKS_CHANGED, or LINUX_READ_FAILED (the kernel's error, or EBADMSG for a malformed
// message).
int linux_parse_link_messages(const void* data, std::size_t length, std::uint32_t sequence, LinuxLink* links,
                              std::size_t capacity, std::size_t* count);

// Reads the permanent hardware address of the network interface name into address (capacity
// bytes) and its length into *length. Returns LINUX_READ_DONE, LINUX_READ_ABSENT when none is
// reported, LINUX_LINKS_CHANGED, or LINUX_READ_FAILED.
using LinuxPermanentAddressReader = int (*)(const char* name, std::uint8_t* address, std::uint32_t capacity,
                                            std::uint32_t* length);

// The kernel's reader: the ethtool ETHTOOL_GPERMADDR request, which needs no privilege and sends
// nothing on the network. It goes over a local (AF_UNIX) socket, which sandboxes that refuse the
// network families still allow; the others are only its fallbacks. A driver without the request
// answers LINUX_READ_ABSENT; an interface that this namespace does not have (ENODEV: removed, or
// one that only another namespace's /sys shows) LINUX_LINKS_CHANGED. A scripted reader may
// answer the same.
int linux_ethtool_permanent_address(const char* name, std::uint8_t* address, std::uint32_t capacity,
                                    std::uint32_t* length);
