#pragma once
// What /sys/class/net tells of one network interface: its device (whether it has one, where it
// sits, its port, bus, driver and ids, its wireless marks), and, where netlink is refused, the
// interface itself. The adapter query reads each interface through these; the rules that judge
// what they find are in adapter_rules.cpp.
//
// Each answers a read outcome (linux_sysfs.h), or LINUX_LINKS_CHANGED when sysfs shows no
// interface under that name, or another one: it was renamed or removed since it was listed.

#include <net/if.h>

#include "adapter_rules.h"
#include "linux_netlink.h"

// What sysfs told of an interface.
struct KnownInterface {
    long ifindex;
    char name[IFNAMSIZ];
    bool adapter;
    AdapterFacts facts;  // without the address, which the kernel tells at each reading
};

// Whether the interface name of the open class/net folder shows the index expected.
int linux_confirm_interface_index(int folder, const char* name, long expected);

// The device's facts of an interface of the dump, read only while sysfs shows the same interface
// (its index, before and after).
int linux_read_listed_interface(int folder, const LinuxLink& link, KnownInterface* entry);

// An entry name of /sys/class/net as the interface: its index, type and current address into
// link, its device's facts into entry, bracketed by its index as above.
int linux_read_sysfs_interface(int folder, const char* name, LinuxLink* link, KnownInterface* entry);
