// The disk side of the seam: disk number N as the disk rules choose it (disk_rules.h), and the
// storage answer laid out as the system's descriptor. Disk 0, the one the identifier reads, is
// kept between queries while it is provably the same device.

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>

#include "disk_rules.h"
#include "disk_walker.h"
#include "linux_sysfs.h"
#include "platform/platform.h"

namespace {

constexpr std::size_t MODEL_SIZE = 128;
// What a storage answer can hold of a serial number: the answer's whole size, less its header.
constexpr std::size_t KEPT_SERIAL_SIZE = 512;

// The layout of the system's STORAGE_DEVICE_DESCRIPTOR: Version, Size, four bytes of device
// type and flags, then the offsets of the vendor, product, revision and serial texts, the bus
// type and the raw properties' length; 40 bytes with its padding.
constexpr std::size_t DESCRIPTOR_VERSION_POSITION = 0;
constexpr std::size_t DESCRIPTOR_SIZE_POSITION = 4;
constexpr std::size_t DESCRIPTOR_SIZE = 40;
static_assert(STORAGE_SERIAL_OFFSET_POSITION + 4 <= DESCRIPTOR_SIZE);
static_assert(STORAGE_PRODUCT_OFFSET_POSITION + 4 <= DESCRIPTOR_SIZE);

std::uint32_t disk_error;

// Disk 0 as last found, and its texts once read. Kept while the kernel proves the same device
// (its numbers and its sequence number, read before anything else of it, so that what is kept
// was read of that device or of a later one, never of an earlier one) in the same sysfs tree.
// When it was found as the one whole disk under "/", the rules need not run again while "/"
// still rests on that same device: the kernel fixes a disk's place, and whether it is removable
// or hidden, when it adds the disk. Where the chain of "/" was plain (the disk itself, or one
// partition of it), the chain is not walked again either: "/" on the same device numbers, whose
// uevent (or, for a partition, its disk's) names the same disk with the same sequence number, is
// the same chain. Reading the serial is a request to the device on some buses (virtio), so it too
// is kept; an empty one never is, since the device may answer later.
struct KeptDiskZero {
    bool valid;
    unsigned tree;
    bool under_root;  // found as the one whole disk under "/"
    DiskFacts disk;
    LinuxDiskInstance instance;
    bool has_texts;
    char serial[KEPT_SERIAL_SIZE];
    char model[MODEL_SIZE];
    // The plain chain it was reached by: "/"'s numbers and the chain's shape (other: not kept).
    char root[32];
    RootChain chain;
};
KeptDiskZero kept;

// The disk opened, whether it is the kept one, and whether it holds "/".
DiskFacts opened_disk;
bool opened_is_kept;
bool opened_holds_root;
RootDisks roots;

void store_word(std::uint8_t* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

std::uint32_t failed_with(int error)
{
    disk_error = static_cast<std::uint32_t>(error != 0 ? error : EIO);
    return 0;
}

bool kept_for(const char* name, const LinuxDiskInstance& instance)
{
    return kept.valid && kept.tree == linux_sysfs_generation() && std::strcmp(kept.disk.name, name) == 0 &&
           linux_same_instance(kept.instance, instance);
}

// Disk 0 from the kept chain, with "/" found (roots.root) and not yet followed: LINUX_READ_DONE
// with opened_disk the kept one and roots its one disk, LINUX_READ_ABSENT when nothing proves it
// (the chain is then walked).
int open_kept_chain()
{
    if (!kept.valid || !kept.under_root || kept.chain == RootChain::other || kept.tree != linux_sysfs_generation() ||
        roots.chain == RootChain::other || std::strcmp(roots.root, kept.root) != 0) {
        return LINUX_READ_ABSENT;
    }
    LinuxDiskInstance instance{};
    const int proven = linux_chain_disk_instance(kept.root, kept.chain, kept.disk.name, &instance);
    if (proven != LINUX_READ_DONE || !linux_same_instance(kept.instance, instance)) {
        return proven == LINUX_READ_FAILED ? proven : LINUX_READ_ABSENT;
    }
    roots.count = 1;
    roots.chain = kept.chain;
    std::memcpy(roots.names[0], kept.disk.name, sizeof roots.names[0]);
    roots.folders[0][0] = '\0';
    opened_disk = kept.disk;
    opened_is_kept = true;
    return LINUX_READ_DONE;
}

// Disk 0 into opened_disk, "/" followed into roots: the kept one while it is provably the same,
// otherwise as the rules choose it, then kept where the kernel proves it.
int open_disk_zero()
{
    const bool one_root = roots.count == 1 && !linux_named_not_disk(roots.names[0]);
    const bool plain = one_root && roots.chain != RootChain::other;
    // A single reading keeps nothing, so it reads no proof either.
    const bool keeping = !linux_single_reading();
    LinuxDiskInstance instance{};
    int proven = LINUX_READ_ABSENT;
    if (one_root && keeping) {
        proven = plain ? linux_chain_disk_instance(roots.root, roots.chain, roots.names[0], &instance)
                       : linux_disk_instance(roots.names[0], &instance);
        if (proven == LINUX_READ_FAILED) {
            return proven;
        }
        if (proven == LINUX_READ_DONE && kept.under_root && kept_for(roots.names[0], instance)) {
            opened_disk = kept.disk;
            opened_is_kept = true;
            std::memcpy(kept.root, roots.root, sizeof kept.root);
            kept.chain = roots.chain;
            return LINUX_READ_DONE;
        }
    }
    const int outcome = linux_choose_disk(0, roots, &opened_disk);
    if (outcome != LINUX_READ_DONE) {
        return outcome;
    }
    const bool under_root = one_root && std::strcmp(opened_disk.name, roots.names[0]) == 0;
    if (!under_root && keeping) {
        proven = linux_disk_instance(opened_disk.name, &instance);
        if (proven == LINUX_READ_FAILED) {
            return proven;
        }
    }
    if (proven != LINUX_READ_DONE) {
        kept.valid = false;
        return LINUX_READ_DONE;
    }
    if (!kept_for(opened_disk.name, instance)) {
        kept.has_texts = false;
    }
    kept.valid = true;
    kept.tree = linux_sysfs_generation();
    kept.under_root = under_root;
    kept.disk = opened_disk;
    kept.instance = instance;
    std::memcpy(kept.root, roots.root, sizeof kept.root);
    kept.chain = under_root ? roots.chain : RootChain::other;
    opened_is_kept = true;
    return LINUX_READ_DONE;
}

// The opened disk's serial number (*serial: in fresh, or kept) and its model (*model).
int disk_texts(char* fresh, const char** serial, const char** model)
{
    static char fresh_model[MODEL_SIZE];
    if (opened_is_kept && kept.has_texts) {
        *serial = kept.serial;
        *model = kept.model;
        return LINUX_READ_DONE;
    }
    int outcome = linux_disk_serial(opened_disk.name, fresh);
    if (outcome == LINUX_READ_FAILED) {
        return outcome;
    }
    outcome = linux_disk_model(opened_disk.name, fresh_model, sizeof fresh_model);
    if (outcome == LINUX_READ_FAILED) {
        return outcome;
    }
    *serial = fresh;
    *model = fresh_model;
    // A serial longer than an answer holds is never kept, so what is kept is always whole.
    const std::size_t length = std::strlen(fresh);
    if (opened_is_kept && length > 0 && length < sizeof kept.serial) {
        std::memcpy(kept.serial, fresh, length + 1);
        std::memcpy(kept.model, fresh_model, std::strlen(fresh_model) + 1);
        kept.has_texts = true;
    }
    return LINUX_READ_DONE;
}

}  // namespace

std::uint32_t platform_disk_error() { return disk_error; }

int platform_open_disk(std::uint32_t index, DiskHandle* handle)
{
    disk_error = 0;
    opened_is_kept = false;
    opened_holds_root = false;
    int outcome = linux_find_root(&roots);
    const int from_chain = outcome == LINUX_READ_DONE && index == 0 ? open_kept_chain() : LINUX_READ_ABSENT;
    if (from_chain != LINUX_READ_ABSENT) {
        outcome = from_chain;
    } else if (outcome == LINUX_READ_DONE) {
        outcome = linux_follow_root(&roots);
        if (outcome == LINUX_READ_DONE) {
            outcome = index == 0 ? open_disk_zero() : linux_choose_disk(index, roots, &opened_disk);
        }
    }
    if (outcome == LINUX_READ_FAILED) {
        return static_cast<int>(failed_with(linux_read_error()));
    }
    if (outcome != LINUX_READ_DONE) {
        return 0;
    }
    for (std::size_t i = 0; i < roots.count && index == 0; ++i) {
        opened_holds_root = opened_holds_root || std::strcmp(roots.names[i], opened_disk.name) == 0;
    }
    *handle = &opened_disk;
    return 1;
}

void platform_disk_name(DiskHandle handle, char* name, std::size_t size)
{
    if (size == 0) {
        return;
    }
    name[0] = '\0';
    if (handle == nullptr) {
        return;
    }
    const DiskFacts* disk = static_cast<const DiskFacts*>(handle);
    const std::size_t length = std::strlen(disk->name);
    const std::size_t kept = length < size - 1 ? length : size - 1;
    std::memcpy(name, disk->name, kept);
    name[kept] = '\0';
}

int platform_query_storage(DiskHandle handle, std::uint8_t* answer, std::uint32_t size, std::uint32_t* returned)
{
    disk_error = 0;
    if (handle == nullptr) {
        return 0;
    }
    static char fresh[LINUX_SERIAL_SIZE];
    const char* serial = nullptr;
    const char* model = nullptr;
    if (disk_texts(fresh, &serial, &model) == LINUX_READ_FAILED) {
        return static_cast<int>(failed_with(linux_read_error()));
    }
    if (size < DESCRIPTOR_SIZE + 1) {
        return 0;
    }
    // The texts follow the descriptor: the model when the device has one, then the serial. What
    // does not fit is left out, the model first and then the start of the serial.
    const std::size_t room = size - DESCRIPTOR_SIZE;
    const std::size_t serial_length = std::strlen(serial);
    const std::size_t serial_kept = serial_length < room ? serial_length : room - 1;
    const std::size_t model_length_kept = std::strlen(model);
    const bool with_model = model_length_kept > 0 && model_length_kept + 1 + serial_kept + 1 <= room;
    std::memset(answer, 0, DESCRIPTOR_SIZE);
    std::size_t at = DESCRIPTOR_SIZE;
    if (with_model) {
        store_word(answer + STORAGE_PRODUCT_OFFSET_POSITION, static_cast<std::uint32_t>(at));
        std::memcpy(answer + at, model, model_length_kept + 1);
        at += model_length_kept + 1;
    }
    if (serial_length > 0) {
        store_word(answer + STORAGE_SERIAL_OFFSET_POSITION, static_cast<std::uint32_t>(at));
        std::memcpy(answer + at, serial + (serial_length - serial_kept), serial_kept + 1);
        at += serial_kept + 1;
    }
    store_word(answer + DESCRIPTOR_VERSION_POSITION, DESCRIPTOR_SIZE);
    store_word(answer + DESCRIPTOR_SIZE_POSITION, static_cast<std::uint32_t>(at));
    *returned = static_cast<std::uint32_t>(at);
    return 1;
}

void platform_close_disk(DiskHandle) {}

void platform_describe_disk(DiskHandle handle, DiskDescription* description)
{
    *description = DiskDescription{"unknown", -1, ""};
    if (handle == nullptr) {
        return;
    }
    const DiskFacts* disk = static_cast<const DiskFacts*>(handle);
    // The bus from the place of the device: a USB bridge comes first, since the disk behind it
    // sits on a SCSI host of its own.
    struct Bus {
        const char* mark;
        const char* name;
    };
    constexpr Bus BUSES[] = {{"/usb", "usb"},   {"/nvme", "nvme"}, {"/virtio", "virtio"}, {"/mmc", "mmc"},
                             {"/ata", "sata"},  {"/sas", "sas"},   {"/host", "scsi"}};
    for (const Bus& bus : BUSES) {
        if (std::strstr(disk->device_path, bus.mark) != nullptr) {
            std::snprintf(description->bus, sizeof description->bus, "%s", bus.name);
            break;
        }
    }
    // The rules take no disk whose medium is removable.
    description->removable = disk->removable ? 1 : 0;
    std::snprintf(description->reason, sizeof description->reason, "%s",
                  opened_holds_root ? "holds-root" : "first-in-order");
}
