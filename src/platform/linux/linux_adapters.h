#pragma once
// The adapter query's settings, for the program (none: the defaults) and the tests. The query
// follows the sysfs root (linux_sysfs.h): on "/sys" it asks the kernel (netlink and the ethtool
// request); on a fixture tree it asks neither, and lists the tree, until a test sets a scripted
// answer below. Pointing the layer at another root drops those settings and everything kept.

#include "linux_netlink.h"

// Replaces the permanent-address reader (null: no interface reports a permanent address).
// Call it after linux_set_sysfs_root.
void linux_set_permanent_address_reader(LinuxPermanentAddressReader reader);
LinuxPermanentAddressReader linux_permanent_address_reader();

// Replaces the netlink dump (null: the interfaces are listed from sysfs, as where netlink is
// refused). Call it after linux_set_sysfs_root.
void linux_set_link_lister(LinuxLinkLister lister);
LinuxLinkLister linux_link_lister();

// Drops the adapter listing that one reading of the machine shares between its queries; what
// is kept of each interface's device (its place, driver and ids, which sysfs is read for) stays
// while the kernel shows the same interface in the same namespace and the same /sys.
void linux_forget_adapters();
