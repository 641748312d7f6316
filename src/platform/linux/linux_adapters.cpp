// The adapter query: lists the interfaces (a netlink dump, or /sys/class/net where netlink is
// refused), learns their devices from sysfs (linux_interface_files.cpp) where it shows the same
// interfaces, applies the rules of adapter_rules.cpp, and writes the records of the seam. While
// sysfs lists exactly the interfaces a reading kept, the next reading asks the kernel for the
// kept adapters alone (gather_from_kept).

#include <dirent.h>
#include <fcntl.h>
#include <net/if.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "adapter_rules.h"
#include "linux_adapters.h"
#include "linux_interface_files.h"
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
    AddressKind address_kind;
};


// ---- The settings, which follow the sysfs root ----

// A reader of the kernel that a test may replace; until it does, the kernel's own on "/sys".
template <typename Function>
struct Setting {
    Function function = nullptr;
    bool chosen = false;
};

unsigned settings_generation = ~0U;
Setting<LinuxPermanentAddressReader> reader_setting;
Setting<LinuxLinkLister> lister_setting;
Setting<LinuxLinkFetcher> fetcher_setting;
Setting<LinuxLinkRefresher> refresher_setting;
LinuxNamespaceReader scripted_namespace = nullptr;

void drop_kept();

// A new sysfs root drops the settings of the old one and what was read from it.
void follow_root()
{
    if (settings_generation != linux_sysfs_generation()) {
        settings_generation = linux_sysfs_generation();
        reader_setting.chosen = false;
        lister_setting.chosen = false;
        fetcher_setting.chosen = false;
        refresher_setting.chosen = false;
        scripted_namespace = nullptr;
        drop_kept();
    }
}

template <typename Function>
void choose(Setting<Function>* setting, Function function)
{
    follow_root();
    setting->function = function;
    setting->chosen = true;
    drop_kept();
}

template <typename Function>
Function chosen_or(const Setting<Function>& setting, Function kernels)
{
    follow_root();
    return setting.chosen ? setting.function : kernels;
}

// ---- What is kept, on the heap that the adapter query may borrow ----

// The listing of one reading, shared by its queries (each adapter source queries the adapters,
// and a block found too small is queried again): they all answer alike, even should an
// interface come or go between them.
AdapterFacts* adapters = nullptr;
std::size_t adapters_room = 0;
bool listed = false;
std::size_t listed_count = 0;

// The interfaces of the last dump.
LinuxLink* links = nullptr;
std::size_t links_room = 0;

// What sysfs told of each interface of the dump: the same interface (index and name) in the
// same namespace, seen through the same /sys, sits on the same device, so its device's files
// need no second reading. Only its addresses are asked anew, with each dump.
KnownInterface* known = nullptr;
std::size_t known_count = 0;
std::size_t known_room = 0;

// Which /sys and which network namespace the kept facts were read through and found to agree:
// a sysfs superblock shows the interfaces of one namespace for its whole life.
struct ViewKey {
    dev_t sysfs_device;
    ino_t sysfs_inode;
    std::uint64_t namespace_cookie;  // the kernel's, never reused; 0 where it tells none
    dev_t namespace_device;          // otherwise /proc/thread-self/ns/net's
    ino_t namespace_inode;
};
ViewKey agreed_view{};
bool view_agreed = false;

// The listing of /sys/class/net at the last reading that agreed with the view, in its order: each
// entry's name and inode. While sysfs lists exactly these entries, the kept interfaces are all the
// namespace has and each is the one it was: sysfs makes a new entry, with a new inode, for each
// interface it shows, and a rename keeps it, so a name and an inode are one interface; and among
// them the loopback's entry, which never leaves its namespace, shows that /sys is that namespace's.
struct KeptEntry {
    char name[IFNAMSIZ];
    ino_t inode;
};
KeptEntry* kept_entries = nullptr;
std::size_t kept_entries_room = 0;
std::size_t kept_entry_count = 0;
// The kept adapters, by their place in known[], in the order of the dump they were read from.
std::size_t* kept_adapters = nullptr;
std::size_t kept_adapters_room = 0;
std::size_t kept_adapter_count = 0;
// Their indexes, asked for in that order, in place of the dump.
long* kept_indexes = nullptr;
std::size_t kept_indexes_room = 0;

// An interface entry of /sys/class/net at this reading, with its inode: sysfs makes a new entry,
// with a new inode, for each interface it shows, and a rename keeps it.
struct ListedEntry {
    char name[IFNAMSIZ];
    ino_t inode;
};
ListedEntry* entries = nullptr;
std::size_t entries_room = 0;

// For each link of the dump at this reading: its entry's inode, whether its index was read, and
// the place of what is known of it in known[] (NOT_KNOWN: nothing).
struct LinkCheck {
    ino_t inode;
    bool index_confirmed;
    std::size_t known;
};
constexpr std::size_t NOT_KNOWN = SIZE_MAX;
LinkCheck* checks = nullptr;
std::size_t checks_room = 0;

// The links of the dump by name: an open-addressed table of places in links[] (each plus one; 0
// is a free slot), at most half full (index_links).
std::size_t* name_slots = nullptr;
std::size_t name_slots_room = 0;

// The first room of the arrays above, side by side, so that a machine with a few interfaces
// needs nothing of the heap, and a reading's records lie on a few pages together. The heap takes
// over where an array outgrows its first room.
struct FirstRoom {
    std::size_t name_slots[32];
    LinkCheck checks[8];
    ListedEntry entries[8];
    LinuxLink links[8];
    AdapterFacts adapters[4];
    KnownInterface known[8];
};
FirstRoom first_room;

void drop_kept()
{
    listed = false;
    known_count = 0;
    view_agreed = false;
    kept_entry_count = 0;
}

// Makes room for count records of size bytes in *block (*room records): the first room (first,
// first_count records) while it holds them, then the heap. Returns 0 when the heap gives none.
int ensure_room(void** block, std::size_t* room, std::size_t count, std::size_t size, void* first,
                std::size_t first_count)
{
    if (count <= *room) {
        return 1;
    }
    if (*block == nullptr && count <= first_count) {
        *block = first;
        *room = first_count;
        return 1;
    }
    std::size_t wanted = *room < 8 ? 8 : *room;
    while (wanted < count) {
        wanted *= 2;
    }
    const bool in_first = first != nullptr && *block == first;
    void* grown = in_first ? std::malloc(wanted * size) : std::realloc(*block, wanted * size);
    if (grown == nullptr) {
        return 0;
    }
    if (in_first && first != nullptr) {
        std::memcpy(grown, first, *room * size);
    }
    *block = grown;
    *room = wanted;
    return 1;
}

template <typename Record, std::size_t N>
int ensure(Record** block, std::size_t* room, std::size_t count, Record (&first)[N])
{
    void* place = *block;
    const int done = ensure_room(&place, room, count, sizeof(Record), first, N);
    *block = static_cast<Record*>(place);
    return done;
}

// The same for the arrays that have no first room.
template <typename Record>
int ensure(Record** block, std::size_t* room, std::size_t count)
{
    void* place = *block;
    const int done = ensure_room(&place, room, count, sizeof(Record), nullptr, 0);
    *block = static_cast<Record*>(place);
    return done;
}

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

// The address the adapter reports, from the link's addresses and, where the dump brought no
// permanent address (kernels before 5.6, or sysfs alone), the permanent-address reader's.
// *has_address is false for an interface with no address at all, which is no adapter.
int apply_addresses(const LinuxLink& link, AdapterFacts* facts, bool* has_address)
{
    std::uint8_t permanent[MAX_HARDWARE_ADDRESS] = {};
    std::uint32_t permanent_length = link.permanent_length;
    std::memcpy(permanent, link.permanent, sizeof permanent);
    const LinuxPermanentAddressReader reader = linux_permanent_address_reader();
    if (permanent_length == 0 && reader != nullptr) {
        const int outcome = reader(link.name, permanent, sizeof permanent, &permanent_length);
        if (outcome != LINUX_READ_DONE && outcome != LINUX_READ_ABSENT) {
            return outcome;
        }
        if (outcome == LINUX_READ_ABSENT) {
            permanent_length = 0;
        }
    }
    *has_address = choose_address(facts, link.has_address ? link.address : nullptr, link.address_length, permanent,
                                  permanent_length);
    return LINUX_READ_DONE;
}

// Adds an adapter to the listing in adapters[] (found long).
int list_adapter(const AdapterFacts& facts, std::size_t* found)
{
    const std::size_t room = *found < MAX_ADAPTERS ? *found + 1 : MAX_ADAPTERS;
    if (ensure(&adapters, &adapters_room, room, first_room.adapters) == 0) {
        return linux_read_outcome(ENOMEM);
    }
    add_adapter(adapters, found, facts);
    return LINUX_READ_DONE;
}

// ---- The interfaces ----

// The query's outcome when /sys/class/net itself is missing: without it there is no telling
// which interfaces have a device.
constexpr int LIST_MISSING = 3;

int open_interface_list(DIR** folder)
{
    const int opened = linux_open_folder("class/net", folder);
    return opened == LINUX_READ_ABSENT ? LIST_MISSING : opened;
}

// Whether an entry of /sys/class/net (of type, a DT_* value) is an interface (a link, or a
// folder in a copied tree) and not one of the files beside them (bonding_masters).
bool is_interface_entry(int folder, const char* name, unsigned char type)
{
    if (type != DT_UNKNOWN) {
        return type == DT_LNK || type == DT_DIR;
    }
    struct stat status {};
    return linux_status_at(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(status.st_mode) ||
           S_ISDIR(status.st_mode);
}

// The size of name_slots' table less one: matching a namespace's interfaces against /sys and
// against what is kept costs one probe each and not a search of the whole dump.
std::size_t name_slot_mask = 0;

std::size_t name_hash(const char* name)
{
    std::size_t hash = 2166136261U;  // FNV-1a
    for (; *name != '\0'; ++name) {
        hash = (hash ^ static_cast<unsigned char>(*name)) * 16777619U;
    }
    return hash;
}

void index_link(std::size_t at)
{
    std::size_t slot = name_hash(links[at].name) & name_slot_mask;
    while (name_slots[slot] != 0) {
        slot = (slot + 1) & name_slot_mask;
    }
    name_slots[slot] = at + 1;
}

// Indexes the dump's count links by name, with room for as many more. Returns 0 when the heap
// gives none.
int index_links(std::size_t count)
{
    std::size_t size = 16;
    while (size < 4 * count) {  // half full with as many links again
        size *= 2;
    }
    if (ensure(&name_slots, &name_slots_room, size, first_room.name_slots) == 0) {
        return 0;
    }
    name_slot_mask = size - 1;
    std::memset(name_slots, 0, size * sizeof *name_slots);
    for (std::size_t i = 0; i < count; ++i) {
        index_link(i);
    }
    return 1;
}

// The link of the dump named name: its place in links[], or count when there is none.
std::size_t find_link(const char* name, std::size_t count)
{
    for (std::size_t slot = name_hash(name) & name_slot_mask; name_slots[slot] != 0;
         slot = (slot + 1) & name_slot_mask) {
        const std::size_t at = name_slots[slot] - 1;
        if (at < count && std::strcmp(links[at].name, name) == 0) {
            return at;
        }
    }
    return count;
}

// Whether the kernel names each interface's parent device in its answers: any of the dump did,
// or the running kernel does (an interface without a device gets none).
bool dump_tells_parents(std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        if (links[i].parent_length > 0) {
            return true;
        }
    }
    return linux_link_lister() == &linux_netlink_links && linux_kernel_tells_parents();
}

// ---- /sys/class/net against the dump ----


int open_listing(int* folder)
{
    char* path = linux_reading_text(0);
    if (linux_sysfs_path(path, PATH_MAX, "class/net") == 0) {
        return linux_read_outcome(ENAMETOOLONG);
    }
    const int fault = linux_injected_fault(path);
    *folder = fault != 0 ? -1 : open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (*folder < 0) {
        const int outcome = linux_read_outcome(fault != 0 ? fault : errno);
        return outcome == LINUX_READ_ABSENT ? LIST_MISSING : outcome;
    }
    return LINUX_READ_DONE;
}

// One getdents64 call's records, in the reading buffer.
constexpr std::size_t LISTING_BUFFER_SIZE = 8192;
static_assert(LISTING_BUFFER_SIZE <= LINUX_READING_BUFFER_SIZE);

struct EntryListing {
    int folder;
    std::size_t count;
};

int note_entry(void* context, const char* name, unsigned char type, std::uint64_t inode)
{
    auto* listing = static_cast<EntryListing*>(context);
    if (!is_interface_entry(listing->folder, name, type)) {
        return LINUX_READ_DONE;
    }
    const std::size_t length = std::strlen(name);
    if (length >= IFNAMSIZ) {
        return LINUX_LINKS_CHANGED;  // no interface of a namespace has such a name
    }
    if (ensure(&entries, &entries_room, listing->count + 1, first_room.entries) == 0) {
        return linux_read_outcome(ENOMEM);
    }
    std::memcpy(entries[listing->count].name, name, length + 1);
    entries[listing->count].inode = static_cast<ino_t>(inode);
    ++listing->count;
    return LINUX_READ_DONE;
}

// The interface entries of the open class/net folder into entries[] (*entry_count of them), read
// with getdents64 into a buffer of the layer's own, not through a DIR.
int list_entries(int folder, std::size_t* entry_count)
{
    EntryListing listing{folder, 0};
    const int outcome =
        linux_list_open_folder(folder, linux_reading_buffer(), LISTING_BUFFER_SIZE, note_entry, &listing);
    *entry_count = listing.count;
    return outcome;
}

// Whether the layer keeps what it reads here for a later reading: only where the view can be
// told (the kernel's dump over "/sys", or a scripted one that names its namespace), and never in
// a program that reads once.
bool keeps_view(bool real) { return (real || scripted_namespace != nullptr) && !linux_single_reading(); }

// The calling thread's network namespace into *key: the cookie of the socket that asked the kernel
// (cookie; 0 where the kernel tells none), or else /proc/thread-self/ns/net (never /proc/self,
// which names the main thread's: a thread may have moved to another namespace with setns). The
// socket tells it for far less than a look through /proc. False when neither names it.
bool namespace_key(bool real, std::uint64_t cookie, ViewKey* key)
{
    key->namespace_cookie = real ? cookie : scripted_namespace();
    key->namespace_device = 0;
    key->namespace_inode = 0;
    if (key->namespace_cookie != 0) {
        return true;
    }
    struct stat space {};
    if (!real || linux_status_at(AT_FDCWD, "/proc/thread-self/ns/net", &space, 0) != 0) {
        return false;
    }
    key->namespace_device = space.st_dev;
    key->namespace_inode = space.st_ino;
    return true;
}

// Which /sys and which namespace this reading sees; false when that cannot be told or nothing is
// kept (keeps_view), and then nothing is kept from one reading to the next.
bool view_key(int folder, ViewKey* key)
{
    const bool real = linux_sysfs_is_real() && linux_link_lister() == &linux_netlink_links;
    if (!keeps_view(real)) {
        return false;
    }
    struct stat sysfs {};
    if (linux_status_at(folder, "", &sysfs, AT_EMPTY_PATH) != 0) {
        return false;
    }
    key->sysfs_device = sysfs.st_dev;
    key->sysfs_inode = sysfs.st_ino;
    return namespace_key(real, linux_netlink_namespace_cookie(), key);
}

bool same_view(const ViewKey& left, const ViewKey& right)
{
    return left.sysfs_device == right.sysfs_device && left.sysfs_inode == right.sysfs_inode &&
           left.namespace_cookie == right.namespace_cookie &&
           left.namespace_device == right.namespace_device && left.namespace_inode == right.namespace_inode;
}

// An entry of /sys/class/net that the dump did not list: an interface whose message outgrew the
// dump's datagrams (the kernel leaves it out and ends the dump as usual), or one added since.
// The kernel is asked for it by the index sysfs shows, and it joins the dump's links.
int fetch_left_out(int folder, const char* name, std::size_t* count)
{
    const LinuxLinkFetcher fetcher = linux_link_fetcher();
    if (fetcher == nullptr) {
        return LINUX_LINKS_CHANGED;
    }
    long index = 0;
    int outcome = linux_read_interface_index(folder, name, &index);
    if (outcome != LINUX_READ_DONE) {
        return outcome;
    }
    LinuxLink link;
    outcome = fetcher(index, &link);
    if (outcome == LINUX_READ_ABSENT) {
        return LINUX_LINKS_CHANGED;
    }
    if (outcome != LINUX_READ_DONE) {
        return outcome;
    }
    if (link.ifindex != index || std::strcmp(link.name, name) != 0) {
        return LINUX_LINKS_CHANGED;  // another namespace's interface, or renamed meanwhile
    }
    if (ensure(&links, &links_room, *count + 1, first_room.links) == 0 ||
        ensure(&checks, &checks_room, *count + 1, first_room.checks) == 0) {
        return linux_read_outcome(ENOMEM);
    }
    links[*count] = link;
    ++*count;
    // The name table stays at most half full.
    if (2 * *count > name_slot_mask + 1) {
        return index_links(*count) != 0 ? LINUX_READ_DONE : linux_read_outcome(ENOMEM);
    }
    index_link(*count - 1);
    return LINUX_READ_DONE;
}

// Whether the dump itself says the interface has no device: the kernel names every other one's
// parent. Such an interface is no adapter whichever namespace's /sys is read, so its index is not
// compared: sysfs need only show no device for it.
bool deviceless(const LinuxLink& link, bool parents_told) { return parents_told && link.parent_length == 0; }

// Whether /sys/class/net (entries[], entry_count of them) shows the interfaces of the dump
// (links[], *count): every entry an interface of the dump, and every interface of the dump an
// entry, so that a dump cut short is never taken for the whole list. Where the view was not
// agreed at an earlier reading each entry with a device must show the dump's index too, which
// tells a namespace's own /sys from another's.
int check_listing(int folder, std::size_t entry_count, std::size_t* count, bool agreed, bool parents_told)
{
    if (ensure(&checks, &checks_room, *count, first_room.checks) == 0) {
        return linux_read_outcome(ENOMEM);
    }
    std::size_t matched = 0;
    for (std::size_t e = 0; e < entry_count; ++e) {
        const char* name = entries[e].name;
        const std::size_t at = find_link(name, *count);
        const bool left_out = at == *count;
        int outcome = LINUX_READ_DONE;
        if (left_out) {
            outcome = fetch_left_out(folder, name, count);
        } else if (!agreed && !deviceless(links[at], parents_told)) {
            outcome = linux_confirm_interface_index(folder, name, links[at].ifindex);
        }
        if (outcome != LINUX_READ_DONE) {
            return outcome;
        }
        checks[at] = LinkCheck{entries[e].inode, left_out || !agreed, NOT_KNOWN};
        ++matched;
    }
    return matched == *count ? LINUX_READ_DONE : LINUX_LINKS_CHANGED;
}

bool same_text(std::uint32_t left_length, const char* left, std::uint32_t right_length, const char* right)
{
    return left_length == right_length && std::strcmp(left, right) == 0;
}

// Whether what is kept of an interface belongs to the device the dump shows under its name and
// index now: the kernel keeps an index for an interface moved in from another namespace, so a
// name and an index alone may pass to another device. The parent device that the dump names
// proves it; where the kernel names none (before 5.17), the `device` link's inode does.
int same_device(int folder, const KnownInterface& kept, const LinuxLink& link, bool parents_told, bool* same)
{
    *same = same_text(kept.parent_length, kept.parent, link.parent_length, link.parent) &&
            same_text(kept.parent_bus_length, kept.parent_bus, link.parent_bus_length, link.parent_bus);
    if (!*same || link.parent_length > 0 || parents_told) {
        return LINUX_READ_DONE;
    }
    ino_t device_link = 0;
    const int outcome = linux_device_link_inode(folder, link.name, &device_link);
    *same = outcome == LINUX_READ_DONE && device_link == kept.device_link;
    return outcome;
}

// Drops what is kept of the interfaces that the dump no longer lists, or lists on another device.
int keep_only_listed(int folder, std::size_t count, bool parents_told)
{
    std::size_t kept = 0;
    int outcome = LINUX_READ_DONE;
    for (std::size_t i = 0; i < known_count && outcome == LINUX_READ_DONE; ++i) {
        const std::size_t at = find_link(known[i].name, count);
        bool same = false;
        if (at < count && links[at].ifindex == known[i].ifindex) {
            outcome = same_device(folder, known[i], links[at], parents_told, &same);
        }
        if (same) {
            checks[at].known = kept;
            known[kept++] = known[i];
        }
    }
    known_count = outcome == LINUX_READ_DONE ? kept : 0;
    return outcome;
}

// The last component of a device's place: its name, as the kernel's parent device name gives it.
const char* device_name(const char* place)
{
    const char* slash = std::strrchr(place, '/');
    return slash != nullptr ? slash + 1 : place;
}

// Whether sysfs read the device that the dump names: the `device` link ends at the parent device
// the kernel tells (a name too long to keep whole is compared as far as it was kept), and an
// interface it tells no parent for has none. Then the entry notes what will prove it the same
// device at later readings.
int agree_with_dump(int folder, const LinuxLink& link, bool parents_told, KnownInterface* entry)
{
    entry->parent_length = link.parent_length;
    std::memcpy(entry->parent, link.parent, sizeof entry->parent);
    entry->parent_bus_length = link.parent_bus_length;
    std::memcpy(entry->parent_bus, link.parent_bus, sizeof entry->parent_bus);
    entry->device_link = 0;
    if (link.parent_length > 0) {
        const char* name = device_name(entry->facts.device);
        const bool whole = link.parent_length < sizeof link.parent;
        const bool same = entry->has_device && (whole ? std::strcmp(name, link.parent) == 0
                                                      : std::strncmp(name, link.parent, sizeof link.parent - 1) == 0);
        return same ? LINUX_READ_DONE : LINUX_LINKS_CHANGED;
    }
    if (parents_told) {
        return entry->has_device ? LINUX_LINKS_CHANGED : LINUX_READ_DONE;
    }
    return linux_device_link_inode(folder, link.name, &entry->device_link);
}

// An interface the dump names no parent for: no device, so no adapter. One look at its device
// link, which must be missing: a device there is another namespace's interface under that name.
int learn_deviceless(int folder, const LinuxLink& link, KnownInterface* entry)
{
    std::memset(entry, 0, sizeof *entry);
    entry->ifindex = link.ifindex;
    std::memcpy(entry->name, link.name, sizeof entry->name);
    std::memcpy(entry->facts.name, link.name, sizeof entry->facts.name);
    entry->facts.ifindex = link.ifindex;
    entry->adapter = is_adapter(false);
    ino_t device_link = 0;
    const int outcome = linux_device_link_inode(folder, link.name, &device_link);
    return outcome == LINUX_READ_DONE && device_link != 0 ? LINUX_LINKS_CHANGED : outcome;
}

// The device facts of each interface of the dump, read from sysfs for those not yet known.
int learn_interfaces(int folder, std::size_t count, bool parents_told)
{
    int outcome = keep_only_listed(folder, count, parents_told);
    for (std::size_t i = 0; i < count && outcome == LINUX_READ_DONE; ++i) {
        if (checks[i].known != NOT_KNOWN) {
            continue;
        }
        if (ensure(&known, &known_room, known_count + 1, first_room.known) == 0) {
            return linux_read_outcome(ENOMEM);
        }
        KnownInterface* entry = &known[known_count];
        if (deviceless(links[i], parents_told)) {
            outcome = learn_deviceless(folder, links[i], entry);
        } else {
            outcome = linux_read_listed_interface(folder, links[i], checks[i].index_confirmed, checks[i].inode, entry);
        }
        if (outcome == LINUX_READ_DONE) {
            outcome = agree_with_dump(folder, links[i], parents_told, entry);
        }
        if (outcome == LINUX_READ_DONE) {
            checks[i].known = known_count++;
        }
    }
    return outcome;
}

// Notes the listing of a reading that agreed with the view (entries[], entry_count of them, each an
// interface of the dump), and its adapters in the dump's order, for the readings after it. Where
// the heap gives no room, nothing is kept: the next reading takes the dump.
void keep_listing(std::size_t entry_count, std::size_t count)
{
    if (ensure(&kept_entries, &kept_entries_room, entry_count) == 0 ||
        ensure(&kept_adapters, &kept_adapters_room, count) == 0 ||
        ensure(&kept_indexes, &kept_indexes_room, count) == 0) {
        return;
    }
    for (std::size_t e = 0; e < entry_count; ++e) {
        std::memcpy(kept_entries[e].name, entries[e].name, sizeof kept_entries[e].name);
        kept_entries[e].inode = entries[e].inode;
    }
    kept_adapter_count = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (checks[i].known != NOT_KNOWN && known[checks[i].known].adapter) {
            kept_adapters[kept_adapter_count++] = checks[i].known;
        }
    }
    kept_entry_count = entry_count;
}

// The dump's count links against the listing of the open class/net folder (entry_count entries).
int gather_from_links(int folder, std::size_t entry_count, std::size_t count, std::size_t* found)
{
    // What is kept changes below: nothing of it proves anything until this reading agrees.
    kept_entry_count = 0;
    if (index_links(count) == 0) {
        return linux_read_outcome(ENOMEM);
    }
    int outcome = LINUX_READ_DONE;
    ViewKey key{};
    const bool keyed = view_key(folder, &key);
    const bool agreed = keyed && view_agreed && same_view(key, agreed_view);
    if (!agreed) {
        known_count = 0;
        view_agreed = false;
    }
    const bool parents_told = dump_tells_parents(count);
    if (outcome == LINUX_READ_DONE) {
        outcome = check_listing(folder, entry_count, &count, agreed, parents_told);
    }
    if (outcome == LINUX_READ_DONE) {
        agreed_view = key;
        view_agreed = keyed;
        outcome = learn_interfaces(folder, count, parents_told);
    }
    for (std::size_t i = 0; i < count && outcome == LINUX_READ_DONE; ++i) {
        const KnownInterface* entry = checks[i].known != NOT_KNOWN ? &known[checks[i].known] : nullptr;
        if (entry == nullptr || !entry->adapter) {
            continue;
        }
        AdapterFacts facts = entry->facts;
        bool has_address = false;
        outcome = apply_addresses(links[i], &facts, &has_address);
        if (outcome == LINUX_READ_DONE && has_address) {
            outcome = list_adapter(facts, found);
        }
    }
    if (outcome == LINUX_READ_DONE && view_agreed) {
        keep_listing(entry_count, count);
    }
    return outcome;
}

// Where what is kept cannot answer, and the reading takes the dump.
constexpr int NOT_PROVEN = 6;

// The adapters from what is kept, while it is proven still true at this reading: the calling
// thread's namespace is the view's, and sysfs lists exactly the kept entries (keep_listing), so
// the namespace has the kept interfaces and no other. Then only the adapters are asked of the
// kernel, by their indexes in one request, for their addresses: each answer must be the same
// interface (its name) on the same parent device. NOT_PROVEN where any of it fails.
int gather_from_kept(std::size_t* found)
{
    const LinuxLinkRefresher refresher = linux_link_refresher();
    if (!view_agreed || kept_entry_count == 0 || refresher == nullptr || linux_single_reading()) {
        return NOT_PROVEN;
    }
    if (ensure(&links, &links_room, kept_adapter_count, first_room.links) == 0) {
        return linux_read_outcome(ENOMEM);
    }
    for (std::size_t i = 0; i < kept_adapter_count; ++i) {
        kept_indexes[i] = known[kept_adapters[i]].ifindex;
    }
    std::uint64_t cookie = 0;
    int outcome = refresher(kept_indexes, kept_adapter_count, links, &cookie);
    if (outcome != LINUX_READ_DONE) {
        return outcome == LINUX_READ_FAILED ? outcome : NOT_PROVEN;
    }
    ViewKey key{};
    const bool real = linux_sysfs_is_real() && linux_link_lister() == &linux_netlink_links;
    if (!namespace_key(real, cookie, &key) || key.namespace_cookie != agreed_view.namespace_cookie ||
        key.namespace_device != agreed_view.namespace_device || key.namespace_inode != agreed_view.namespace_inode) {
        return NOT_PROVEN;
    }
    int folder = -1;
    outcome = open_listing(&folder);
    if (outcome != LINUX_READ_DONE) {
        return outcome == LIST_MISSING ? NOT_PROVEN : outcome;
    }
    std::size_t entry_count = 0;
    outcome = list_entries(folder, &entry_count);
    close(folder);
    if (outcome != LINUX_READ_DONE) {
        return outcome == LINUX_LINKS_CHANGED ? NOT_PROVEN : outcome;
    }
    if (entry_count != kept_entry_count) {
        return NOT_PROVEN;
    }
    for (std::size_t e = 0; e < entry_count; ++e) {
        if (entries[e].inode != kept_entries[e].inode || std::strcmp(entries[e].name, kept_entries[e].name) != 0) {
            return NOT_PROVEN;
        }
    }
    for (std::size_t i = 0; i < kept_adapter_count && outcome == LINUX_READ_DONE; ++i) {
        const KnownInterface& kept = known[kept_adapters[i]];
        const LinuxLink& link = links[i];
        if (link.ifindex != kept.ifindex || std::strcmp(link.name, kept.name) != 0 ||
            !same_text(kept.parent_length, kept.parent, link.parent_length, link.parent) ||
            !same_text(kept.parent_bus_length, kept.parent_bus, link.parent_bus_length, link.parent_bus)) {
            return NOT_PROVEN;
        }
        AdapterFacts facts = kept.facts;
        bool has_address = false;
        outcome = apply_addresses(link, &facts, &has_address);
        if (outcome == LINUX_READ_DONE && has_address) {
            outcome = list_adapter(facts, found);
        }
    }
    return outcome == LINUX_LINKS_CHANGED ? NOT_PROVEN : outcome;
}

int gather_from_sysfs(std::size_t* found)
{
    DIR* folder = nullptr;
    int outcome = open_interface_list(&folder);
    if (outcome != LINUX_READ_DONE) {
        return outcome;
    }
    for (;;) {
        const dirent* entry = nullptr;
        outcome = linux_next_entry(folder, &entry);
        if (outcome != LINUX_READ_DONE || entry == nullptr) {
            break;
        }
        if (!is_interface_entry(dirfd(folder), entry->d_name, entry->d_type) || std::strlen(entry->d_name) >= IFNAMSIZ) {
            continue;
        }
        LinuxLink link;
        static KnownInterface read;
        outcome = linux_read_sysfs_interface(dirfd(folder), entry->d_name, &link, &read);
        if (outcome != LINUX_READ_DONE) {
            break;
        }
        if (!read.adapter) {
            continue;
        }
        bool has_address = false;
        outcome = apply_addresses(link, &read.facts, &has_address);
        if (outcome == LINUX_READ_DONE && has_address) {
            outcome = list_adapter(read.facts, found);
        }
        if (outcome != LINUX_READ_DONE) {
            break;
        }
    }
    closedir(folder);
    return outcome;
}

// The interfaces of the dump into links[] (*count of them), with room made for all of them.
int list_links(LinuxLinkLister lister, std::size_t* count)
{
    for (int attempt = 0; attempt < ADAPTER_READING_TRIES; ++attempt) {
        if (ensure(&links, &links_room, links_room < 8 ? 8 : links_room, first_room.links) == 0) {
            return linux_read_outcome(ENOMEM);
        }
        const int outcome = lister(links, links_room, count);
        if (outcome != LINUX_READ_DONE || *count <= links_room) {
            return outcome;
        }
        if (ensure(&links, &links_room, *count, first_room.links) == 0) {
            return linux_read_outcome(ENOMEM);
        }
    }
    return LINUX_LINKS_CHANGED;
}

// One reading of the interfaces into adapters[] (found of them).
int gather(std::size_t* found)
{
    *found = 0;
    const LinuxLinkLister lister = linux_link_lister();
    if (lister != nullptr) {
        const int kept = gather_from_kept(found);
        if (kept != NOT_PROVEN) {
            return kept;
        }
        *found = 0;
    }
    if (lister == nullptr) {
        return gather_from_sysfs(found);
    }
    // The listing first, so that the dump need not be read to its end (linux_netlink_expect).
    int folder = -1;
    int outcome = open_listing(&folder);
    if (outcome != LINUX_READ_DONE) {
        return outcome;
    }
    std::size_t entry_count = 0;
    outcome = list_entries(folder, &entry_count);
    std::size_t count = 0;
    bool refused = false;
    if (outcome == LINUX_READ_DONE) {
        linux_netlink_expect(entry_count);
        outcome = list_links(lister, &count);
        linux_netlink_expect(0);
        refused = outcome == LINUX_READ_ABSENT;
    }
    if (outcome == LINUX_READ_DONE) {
        outcome = gather_from_links(folder, entry_count, count, found);
    }
    close(folder);
    return refused ? gather_from_sysfs(found) : outcome;
}

// Fills adapters[] in index order. Returns 0 or an error number.
std::uint32_t collect_adapters(std::size_t* count)
{
    int outcome = LINUX_LINKS_CHANGED;
    for (int attempt = 0; attempt < ADAPTER_READING_TRIES && outcome == LINUX_LINKS_CHANGED; ++attempt) {
        outcome = gather(count);
    }
    switch (outcome) {
    case LINUX_READ_DONE:
        return 0;
    case LIST_MISSING:
        return linux_error_from_errno(ENOENT);
    case LINUX_LINKS_CHANGED:
        // Whatever was read may mix two states of the machine, or two machines.
        known_count = 0;
        view_agreed = false;
        kept_entry_count = 0;
        return LINUX_ERROR_INTERFACES_DIFFER;
    default:
        return linux_error_from_errno(linux_read_error());
    }
}

// Copies text into the block as wide characters, terminated; returns the place after it.
wchar_t* write_text(wchar_t* place, const char* text)
{
    for (; *text != '\0'; ++text) {
        *place++ = static_cast<wchar_t>(static_cast<unsigned char>(*text));
    }
    *place = L'\0';
    return place + 1;
}

// Writes the listing's count records from place on, each followed by its texts.
void write_records(unsigned char* place, std::size_t count)
{
    AdapterRecord* previous = nullptr;
    for (std::size_t i = 0; i < count; ++i) {
        const AdapterFacts& facts = adapters[i];
        AdapterRecord* record = new (place) AdapterRecord{};
        wchar_t* description = reinterpret_cast<wchar_t*>(place + sizeof(AdapterRecord));
        wchar_t* name = write_text(description, facts.description);
        write_text(name, facts.name);
        record->description = description;
        record->name = name;
        record->address_length = facts.address_length;
        record->type = facts.type;
        record->address_kind = facts.has_permanent ? AddressKind::permanent : AddressKind::current;
        std::memcpy(record->address, facts.address, sizeof record->address);
        if (previous != nullptr) {
            previous->next = record;
        }
        previous = record;
        place += record_size(facts);
    }
}

}  // namespace

void linux_set_permanent_address_reader(LinuxPermanentAddressReader reader) { choose(&reader_setting, reader); }

LinuxPermanentAddressReader linux_permanent_address_reader()
{
    return chosen_or(reader_setting, linux_sysfs_is_real() ? &linux_ethtool_permanent_address : nullptr);
}

void linux_set_link_lister(LinuxLinkLister lister) { choose(&lister_setting, lister); }

LinuxLinkLister linux_link_lister()
{
    return chosen_or(lister_setting, linux_sysfs_is_real() ? &linux_netlink_links : nullptr);
}

void linux_set_link_fetcher(LinuxLinkFetcher fetcher) { choose(&fetcher_setting, fetcher); }

LinuxLinkFetcher linux_link_fetcher()
{
    const LinuxLinkFetcher kernels = linux_link_lister() == &linux_netlink_links ? &linux_netlink_link : nullptr;
    return chosen_or(fetcher_setting, kernels);
}

void linux_set_link_refresher(LinuxLinkRefresher refresher) { choose(&refresher_setting, refresher); }

LinuxLinkRefresher linux_link_refresher()
{
    const LinuxLinkRefresher kernels = linux_link_lister() == &linux_netlink_links ? &linux_netlink_refresh : nullptr;
    return chosen_or(refresher_setting, kernels);
}

void linux_set_link_namespace(LinuxNamespaceReader reader)
{
    follow_root();
    scripted_namespace = reader;
    drop_kept();
}

void linux_forget_adapters() { listed = false; }

std::uint32_t platform_query_adapters(void* block, std::uint32_t* size)
{
    follow_root();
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
    write_records(static_cast<unsigned char*>(block) + padding, count);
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
    view->address_kind = adapter->address_kind;
}
