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

// Replaces the request for one interface by its index, which the query makes for an interface
// that sysfs shows and the dump left out (null: none, and such an interface makes the reading
// disagree). By default the kernel's, with the kernel's dump. Call it after linux_set_link_lister.
void linux_set_link_fetcher(LinuxLinkFetcher fetcher);
LinuxLinkFetcher linux_link_fetcher();

// Replaces the request for the kept adapters by their indexes, which a reading makes in place of
// the dump while sysfs lists exactly the interfaces kept (null: none, and each reading takes the
// dump). By default the kernel's, with the kernel's dump. Call it after linux_set_link_lister.
void linux_set_link_refresher(LinuxLinkRefresher refresher);
LinuxLinkRefresher linux_link_refresher();

// Names the namespace of a scripted dump over a tree (0: none), so that what the query learns of
// the tree's interfaces is kept from one reading to the next as it is on "/sys", where the
// kernel names it (null, the default: nothing is kept of a tree). Call it after
// linux_set_link_lister.
using LinuxNamespaceReader = std::uint64_t (*)();
void linux_set_link_namespace(LinuxNamespaceReader reader);

// Drops the adapter listing that one reading of the machine shares between its queries; what
// is kept of each interface's device (its place, driver and ids, which sysfs is read for) stays
// while the kernel shows the same interface in the same namespace and the same /sys.
void linux_forget_adapters();
