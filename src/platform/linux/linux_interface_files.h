#pragma once
// What /sys/class/net tells of one network interface: its device (whether it has one, where it
// sits, its port, bus, driver and ids, its wireless marks), and, where netlink is refused, the
// interface itself. The adapter query reads each interface through these; the rules that judge
// what they find are in adapter_rules.cpp.
//
// Each answers a read outcome (linux_sysfs.h), or LINUX_LINKS_CHANGED when sysfs shows no
// interface under that name, or another one: it was renamed or removed since it was listed.

#include <net/if.h>
#include <sys/types.h>

#include "adapter_rules.h"
#include "linux_netlink.h"

// What sysfs told of an interface, and what proves it the same device at a later reading.
struct KnownInterface {
    long ifindex;
    char name[IFNAMSIZ];
    bool adapter;
    bool has_device;
    AdapterFacts facts;  // without the address, which the kernel tells at each reading
    // The parent device as the dump named it when the facts were read (lengths 0: none told).
    std::uint32_t parent_length;
    char parent[LINK_PARENT_SIZE];
    std::uint32_t parent_bus_length;
    char parent_bus[LINK_PARENT_SIZE];
    // Where the kernel tells no parent (before 5.17): the inode of the interface's `device` link
    // (0: none), which sysfs makes anew with each interface.
    ino_t device_link;
};

// Whether the interface name of the open class/net folder shows the index expected.
int linux_confirm_interface_index(int folder, const char* name, long expected);

// The index that the entry name of the open class/net folder shows; LINUX_LINKS_CHANGED when it
// has none (it went).
int linux_read_interface_index(int folder, const char* name, long* index);

// The inode of the entry name's `device` link into *inode, 0 when it has none.
int linux_device_link_inode(int folder, const char* name, ino_t* inode);

// The device's facts of an interface of the dump, read only while sysfs shows the same interface:
// its index (confirmed before, unless index_confirmed says the caller just did) and, after, the
// same entry under its name (entry_inode: the inode its listing showed).
int linux_read_listed_interface(int folder, const LinuxLink& link, bool index_confirmed, ino_t entry_inode,
                                KnownInterface* entry);

// An entry name of /sys/class/net as the interface: its index, type and current address into
// link, its device's facts into entry, bracketed by its index as above.
int linux_read_sysfs_interface(int folder, const char* name, LinuxLink* link, KnownInterface* entry);
