// The adapter query: lists the interfaces (a netlink dump, or /sys/class/net where netlink is
// refused), learns their devices from sysfs (linux_interface_files.cpp) where it shows the same
// interfaces, applies the rules of adapter_rules.cpp, and writes the records of the seam.

#include <dirent.h>
#include <fcntl.h>
#include <net/if.h>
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
};


// ---- The settings, which follow the sysfs root ----

unsigned settings_generation = ~0U;
LinuxPermanentAddressReader chosen_reader = nullptr;
bool reader_chosen = false;
LinuxLinkLister chosen_lister = nullptr;
bool lister_chosen = false;

void drop_kept();

// A new sysfs root drops the settings of the old one and what was read from it.
void follow_root()
{
    if (settings_generation != linux_sysfs_generation()) {
        settings_generation = linux_sysfs_generation();
        reader_chosen = false;
        lister_chosen = false;
        drop_kept();
    }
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

void drop_kept()
{
    listed = false;
    known_count = 0;
    view_agreed = false;
}

// Makes room for count records of size bytes in *block (*room records). Returns 0 when the
// heap gives none.
int ensure_room(void** block, std::size_t* room, std::size_t count, std::size_t size)
{
    if (count <= *room) {
        return 1;
    }
    std::size_t wanted = *room < 8 ? 8 : *room;
    while (wanted < count) {
        wanted *= 2;
    }
    void* grown = std::realloc(*block, wanted * size);
    if (grown == nullptr) {
        return 0;
    }
    *block = grown;
    *room = wanted;
    return 1;
}

template <typename Record>
int ensure(Record** block, std::size_t* room, std::size_t count)
{
    void* place = *block;
    const int done = ensure_room(&place, room, count, sizeof(Record));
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
    if (ensure(&adapters, &adapters_room, room) == 0) {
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

// Whether an entry of /sys/class/net is an interface (a link, or a folder in a copied tree) and
// not one of the files beside them (bonding_masters).
bool is_interface_entry(int folder, const dirent* entry)
{
    if (entry->d_type != DT_UNKNOWN) {
        return entry->d_type == DT_LNK || entry->d_type == DT_DIR;
    }
    struct stat status {};
    return linux_status_at(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(status.st_mode) ||
           S_ISDIR(status.st_mode);
}

const LinuxLink* find_link(const char* name, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        if (std::strcmp(links[i].name, name) == 0) {
            return &links[i];
        }
    }
    return nullptr;
}

// Whether /sys/class/net shows exactly the interfaces of the dump, each with the same index.
int compare_views(std::size_t count)
{
    DIR* folder = nullptr;
    int outcome = open_interface_list(&folder);
    if (outcome != LINUX_READ_DONE) {
        return outcome;
    }
    std::size_t matched = 0;
    for (;;) {
        const dirent* entry = nullptr;
        outcome = linux_next_entry(folder, &entry);
        if (outcome != LINUX_READ_DONE || entry == nullptr) {
            break;
        }
        if (!is_interface_entry(dirfd(folder), entry)) {
            continue;
        }
        const LinuxLink* link = find_link(entry->d_name, count);
        outcome = link == nullptr ? LINUX_LINKS_CHANGED
                                  : linux_confirm_interface_index(dirfd(folder), entry->d_name, link->ifindex);
        if (outcome != LINUX_READ_DONE) {
            break;
        }
        ++matched;
    }
    closedir(folder);
    if (outcome == LINUX_READ_DONE && matched != count) {
        outcome = LINUX_LINKS_CHANGED;
    }
    return outcome;
}

// Which /sys and which namespace this reading sees; false when that cannot be told (a fixture
// tree, or neither the dump's socket nor /proc names the namespace), and then nothing is kept
// from one reading to the next. The dump's socket tells the namespace for far less than a look
// through /proc.
bool view_key(ViewKey* key)
{
    if (!linux_sysfs_is_real() || linux_link_lister() != &linux_netlink_links) {
        return false;
    }
    struct stat sysfs {};
    if (linux_status_at(AT_FDCWD, "/sys/class/net", &sysfs, 0) != 0) {
        return false;
    }
    *key = ViewKey{sysfs.st_dev, sysfs.st_ino, linux_netlink_namespace_cookie(), 0, 0};
    // The calling thread's namespace, which the dump's socket belongs to: a thread may have
    // moved to another one (setns), and /proc/self names the main thread's.
    struct stat space {};
    if (key->namespace_cookie == 0 && linux_status_at(AT_FDCWD, "/proc/thread-self/ns/net", &space, 0) != 0) {
        return false;
    }
    key->namespace_device = space.st_dev;
    key->namespace_inode = space.st_ino;
    return true;
}

bool same_view(const ViewKey& left, const ViewKey& right)
{
    return left.sysfs_device == right.sysfs_device && left.sysfs_inode == right.sysfs_inode &&
           left.namespace_cookie == right.namespace_cookie &&
           left.namespace_device == right.namespace_device && left.namespace_inode == right.namespace_inode;
}

// Drops what is kept of the interfaces that the dump no longer lists.
void keep_only_listed(std::size_t count)
{
    std::size_t kept = 0;
    for (std::size_t i = 0; i < known_count; ++i) {
        const LinuxLink* link = find_link(known[i].name, count);
        if (link != nullptr && link->ifindex == known[i].ifindex) {
            known[kept++] = known[i];
        }
    }
    known_count = kept;
}

KnownInterface* find_known(const LinuxLink& link)
{
    for (std::size_t i = 0; i < known_count; ++i) {
        if (known[i].ifindex == link.ifindex && std::strcmp(known[i].name, link.name) == 0) {
            return &known[i];
        }
    }
    return nullptr;
}

// The device facts of each interface of the dump, read from sysfs for those not yet known.
int learn_interfaces(std::size_t count)
{
    keep_only_listed(count);
    DIR* folder = nullptr;
    int outcome = LINUX_READ_DONE;
    for (std::size_t i = 0; i < count && outcome == LINUX_READ_DONE; ++i) {
        if (find_known(links[i]) != nullptr) {
            continue;
        }
        if (folder == nullptr) {
            outcome = open_interface_list(&folder);
        }
        if (outcome == LINUX_READ_DONE && ensure(&known, &known_room, known_count + 1) == 0) {
            outcome = linux_read_outcome(ENOMEM);
        }
        if (outcome == LINUX_READ_DONE) {
            outcome = linux_read_listed_interface(dirfd(folder), links[i], &known[known_count]);
        }
        if (outcome == LINUX_READ_DONE) {
            ++known_count;
        }
    }
    if (folder != nullptr) {
        closedir(folder);
    }
    return outcome;
}

int gather_from_links(std::size_t count, std::size_t* found)
{
    ViewKey key{};
    const bool keyed = view_key(&key);
    if (!keyed || !view_agreed || !same_view(key, agreed_view)) {
        known_count = 0;
        view_agreed = false;
        const int outcome = compare_views(count);
        if (outcome != LINUX_READ_DONE) {
            return outcome;
        }
        agreed_view = key;
        view_agreed = keyed;
    }
    int outcome = learn_interfaces(count);
    for (std::size_t i = 0; i < count && outcome == LINUX_READ_DONE; ++i) {
        const KnownInterface* entry = find_known(links[i]);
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
    return outcome;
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
        if (!is_interface_entry(dirfd(folder), entry) || std::strlen(entry->d_name) >= IFNAMSIZ) {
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
        if (ensure(&links, &links_room, links_room < 16 ? 16 : links_room) == 0) {
            return linux_read_outcome(ENOMEM);
        }
        const int outcome = lister(links, links_room, count);
        if (outcome != LINUX_READ_DONE || *count <= links_room) {
            return outcome;
        }
        if (ensure(&links, &links_room, *count) == 0) {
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
    std::size_t count = 0;
    const int outcome = lister != nullptr ? list_links(lister, &count) : LINUX_READ_ABSENT;
    if (outcome == LINUX_READ_ABSENT) {
        return gather_from_sysfs(found);
    }
    return outcome == LINUX_READ_DONE ? gather_from_links(count, found) : outcome;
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
        std::memcpy(record->address, facts.address, sizeof record->address);
        if (previous != nullptr) {
            previous->next = record;
        }
        previous = record;
        place += record_size(facts);
    }
}

}  // namespace

void linux_set_permanent_address_reader(LinuxPermanentAddressReader reader)
{
    follow_root();
    chosen_reader = reader;
    reader_chosen = true;
    drop_kept();
}

LinuxPermanentAddressReader linux_permanent_address_reader()
{
    follow_root();
    if (reader_chosen) {
        return chosen_reader;
    }
    return linux_sysfs_is_real() ? linux_ethtool_permanent_address : nullptr;
}

void linux_set_link_lister(LinuxLinkLister lister)
{
    follow_root();
    chosen_lister = lister;
    lister_chosen = true;
    drop_kept();
}

LinuxLinkLister linux_link_lister()
{
    follow_root();
    if (lister_chosen) {
        return chosen_lister;
    }
    return linux_sysfs_is_real() ? linux_netlink_links : nullptr;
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
}
