// The disk side of the seam: disk number N as the disk rules choose it (disk_rules.h), and the
// storage answer laid out as the system's descriptor. A disk's serial number is kept between
// queries while the disk is provably the same device, since reading it is a request to the
// device on some buses (virtio).

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "disk_rules.h"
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

LinuxDisk opened_disk;
std::uint32_t disk_error;

// The texts of the disk last queried, and what proves a disk the same one.
struct KnownDisk {
    bool valid;
    unsigned tree;  // the sysfs tree it was read from
    char name[LINUX_DISK_NAME_SIZE];
    LinuxDiskInstance instance;
    char serial[KEPT_SERIAL_SIZE];  // never empty: a disk without one is asked again
    char model[MODEL_SIZE];
};
KnownDisk known_disk;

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

bool same_device(const char* name, const LinuxDiskInstance& instance)
{
    return known_disk.valid && known_disk.tree == linux_sysfs_generation() && std::strcmp(known_disk.name, name) == 0 &&
           linux_same_instance(known_disk.instance, instance);
}

// The disk's serial number (*serial: in fresh, or kept from before) and its model (in
// known_disk.model). Kept only when the kernel proves the device the same next time; a serial
// longer than an answer holds is never kept, so what is kept is always whole. Nor is an empty
// one: a virtio disk shows none while its request to the device fails, and a SCSI disk's page
// is filled in by a later rescan, so the same device may have one at the next query.
int disk_texts(const LinuxDisk& disk, char* fresh, const char** serial)
{
    const char* name = disk.name;
    // The proof read when the disk was found, in this same reading of the machine, serves.
    LinuxDiskInstance instance = disk.instance;
    const int proven = disk.proven ? LINUX_READ_DONE : linux_disk_instance(name, &instance);
    if (proven == LINUX_READ_FAILED) {
        return proven;
    }
    if (proven == LINUX_READ_DONE && same_device(name, instance)) {
        *serial = known_disk.serial;
        return LINUX_READ_DONE;
    }
    known_disk.valid = false;
    int outcome = linux_disk_serial(name, fresh);
    if (outcome == LINUX_READ_FAILED) {
        return outcome;
    }
    outcome = linux_disk_model(name, known_disk.model, sizeof known_disk.model);
    if (outcome == LINUX_READ_FAILED) {
        return outcome;
    }
    *serial = fresh;
    const std::size_t length = std::strlen(fresh);
    if (proven == LINUX_READ_DONE && length > 0 && length < sizeof known_disk.serial) {
        std::memcpy(known_disk.serial, fresh, length + 1);
        std::memcpy(known_disk.name, name, std::strlen(name) + 1);
        known_disk.instance = instance;
        known_disk.tree = linux_sysfs_generation();
        known_disk.valid = true;
        *serial = known_disk.serial;
    }
    return LINUX_READ_DONE;
}

}  // namespace

std::uint32_t platform_disk_error() { return disk_error; }

int platform_open_disk(std::uint32_t index, DiskHandle* handle)
{
    disk_error = 0;
    const int outcome = linux_find_disk(index, &opened_disk);
    if (outcome == LINUX_READ_FAILED) {
        return static_cast<int>(failed_with(linux_read_error()));
    }
    if (outcome != LINUX_READ_DONE) {
        return 0;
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
    const LinuxDisk* disk = static_cast<const LinuxDisk*>(handle);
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
    const LinuxDisk* disk = static_cast<const LinuxDisk*>(handle);
    static char fresh[LINUX_SERIAL_SIZE];
    const char* serial = nullptr;
    if (disk_texts(*disk, fresh, &serial) == LINUX_READ_FAILED) {
        return static_cast<int>(failed_with(linux_read_error()));
    }
    const char* model = known_disk.model;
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
