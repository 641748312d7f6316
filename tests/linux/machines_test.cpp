// Trees shaped like recorded machines: which interfaces and which disk the layer chooses, and
// the trace lines a user sees for them.

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "diag/diagnostic.h"
#include "identity/producers.h"
#include "platform/platform.h"
#include "captured_diagnostics.h"
#include "root_device.h"
#include "sysfs_fixture.h"

namespace {

struct Named {
    std::string name;
    std::uint32_t type;
    std::string address;
};

bool operator==(const Named& a, const Named& b)
{
    return a.name == b.name && a.type == b.type && a.address == b.address;
}

void PrintTo(const Named& a, std::ostream* out) { *out << "{" << a.name << " " << a.type << " [" << a.address << "]}"; }

std::string narrow(const wchar_t* text)
{
    std::string result;
    for (; *text != L'\0'; ++text) {
        result += *text < 0x80 ? static_cast<char>(*text) : '?';
    }
    return result;
}

std::vector<Named> named_adapters()
{
    std::vector<Named> found;
    std::uint32_t size = 15000;
    void* block = platform_heap_alloc(size);
    const std::uint32_t result = platform_query_adapters(block, &size);
    EXPECT_EQ(result, ADAPTER_QUERY_OK);
    if (result == ADAPTER_QUERY_OK) {
        for (const void* record = platform_first_adapter(block); record != nullptr;) {
            AdapterView view{};
            platform_read_adapter(record, &view);
            const std::uint32_t kept = view.address_length < 6 ? view.address_length : 6;
            found.push_back({narrow(view.name), view.type, hex_text(view.address, kept)});
            record = view.next;
        }
    }
    platform_heap_free(block);
    return found;
}

class Machines : public SysfsTest {};

// The old mac80211 master (type 801) and a monitor interface (803) share the card's phy80211
// link but are no adapters; the hotspot interface ap0 sits on the card's one port with a made-up
// address. wlan0 is the card's adapter, found by its type and its wireless folder.
TEST_F(Machines, LaptopWithHotspotListsOneWirelessAdapterPerCard)
{
    use_fixture("hotspot");
    const std::vector<Named> expected = {
        {"wmaster0", 1, "00 1b 77 aa bb cc"},
        {"wlan0", ADAPTER_TYPE_WIRELESS, "00 1b 77 aa bb cc"},
        {"mon0", 1, "00 1b 77 aa bb cc"},
        {"eth0", ADAPTER_TYPE_ETHERNET, "00 1f 16 01 02 03"},
    };
    EXPECT_EQ(named_adapters(), expected);
}

// The port's permanent address picks the interface that stands for it, before the index.
TEST_F(Machines, ThePortsPermanentAddressChoosesItsInterface)
{
    use_fixture("hotspot");
    const std::vector<std::uint8_t> card = {0x02, 0x1b, 0x77, 0xaa, 0xbb, 0xcd};
    permanent_addresses = {{"wmaster0", card}, {"wlan0", card}, {"ap0", card}, {"mon0", card}};
    linux_set_permanent_address_reader(scripted_permanent);
    const std::vector<Named> adapters = named_adapters();
    ASSERT_EQ(adapters.size(), 4u);
    // ap0's current address is the one reported as permanent here, so ap0 stands for the port.
    EXPECT_EQ(adapters[1], (Named{"ap0", ADAPTER_TYPE_WIRELESS, "02 1b 77 aa bb cd"}));
}

// Two ports of one function on a kernel without dev_port: their permanent addresses differ.
TEST_F(Machines, DifferentPermanentAddressesAreDifferentPorts)
{
    use_fixture("server-no-dev-port");
    permanent_addresses = {{"enp59s0", {0x00, 0x02, 0xc9, 0x44, 0x55, 0x60}},
                           {"enp59s0d1", {0x00, 0x02, 0xc9, 0x44, 0x55, 0x61}}};
    linux_set_permanent_address_reader(scripted_permanent);
    const std::vector<Named> adapters = named_adapters();
    ASSERT_EQ(adapters.size(), 2u);
    EXPECT_EQ(adapters[0], (Named{"enp59s0", ADAPTER_TYPE_ETHERNET, "00 02 c9 44 55 60"}));
    EXPECT_EQ(adapters[1], (Named{"enp59s0d1", ADAPTER_TYPE_ETHERNET, "00 02 c9 44 55 61"}));
}

// Two functions of one card are two devices; two ports of one function are told by dev_port.
TEST_F(Machines, ServerKeepsEveryPortOfItsDualPortCards)
{
    use_fixture("server");
    const std::vector<Named> expected = {
        {"eno1", ADAPTER_TYPE_ETHERNET, "a0 36 9f 10 20 30"},
        {"eno2", ADAPTER_TYPE_ETHERNET, "a0 36 9f 10 20 31"},
        {"enp59s0", ADAPTER_TYPE_ETHERNET, "00 02 c9 44 55 60"},
        {"enp59s0d1", ADAPTER_TYPE_ETHERNET, "00 02 c9 44 55 61"},
        {"ib0", 1, "80 00 02 08 fe 80"},
    };
    EXPECT_EQ(named_adapters(), expected);
}

std::uint32_t load_word(const std::uint8_t* at)
{
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

struct DiskChoice {
    const char* fixture;
    const char* root;  // the device numbers of "/", null: no block device
    const char* name;
    const char* serial;
    const char* model;
};

TEST_F(Machines, TheRootFileSystemsDiskComesFirst)
{
    const DiskChoice cases[] = {
        // / on LVM on the SATA disk's third partition; the NVMe data disk sits on an earlier
        // slot and was chosen before. Both serials lose the kernel's padding.
        {"desktop-lvm", "254:0", "sda", "S3Z9NB0K654321P", "Samsung SSD 860"},
        {"desktop-lvm", nullptr, "nvme0n1", "S5GXNF0N912345", "Samsung SSD 980 PRO 1TB"},
        // / on a partition of the NVMe data disk itself.
        {"desktop-lvm", "259:1", "nvme0n1", "S5GXNF0N912345", "Samsung SSD 980 PRO 1TB"},
        // LVM on dm-crypt on NVMe: two device-mapper layers down to the partition.
        {"lvm-nvme", "254:1", "nvme0n1", "2045ABCD1234EF", ""},
        {"lvm-nvme", nullptr, "sda", "WD-WX11D1234567", ""},
        // md RAID1 over sda1 and sdb1: the first member by place, sdb on the earlier port; sdc,
        // first of all, holds no part of /.
        {"raid1", "9:127", "sdb", "ZA1MEMBERB", ""},
        // / on a partition of the array.
        {"raid1", "259:5", "sdb", "ZA1MEMBERB", ""},
        // / on a member's partition alone.
        {"raid1", "8:1", "sda", "ZA1MEMBERA", ""},
        {"raid1", nullptr, "sdc", "ZA1OTHER", ""},
        // Device numbers that name no block device (a container's overlay, a network root).
        {"raid1", "0:52", "sdc", "ZA1OTHER", ""},
    };
    for (const DiskChoice& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " root " + (c.root != nullptr ? c.root : "none"));
        use_fixture(c.fixture);
        linux_set_root_device(c.root);
        DiskHandle handle = nullptr;
        ASSERT_EQ(platform_open_disk(0, &handle), 1);
        char name[64];
        platform_disk_name(handle, name, sizeof name);
        EXPECT_STREQ(name, c.name);
        std::uint8_t answer[512] = {};
        std::uint32_t returned = 0;
        ASSERT_EQ(platform_query_storage(handle, answer, sizeof answer, &returned), 1);
        platform_close_disk(handle);
        const std::uint32_t serial = load_word(answer + STORAGE_SERIAL_OFFSET_POSITION);
        const std::uint32_t model = load_word(answer + STORAGE_PRODUCT_OFFSET_POSITION);
        ASSERT_GT(serial, 0u);
        ASSERT_LT(serial, returned);
        EXPECT_STREQ(reinterpret_cast<const char*>(answer + serial), c.serial);
        EXPECT_STREQ(model == 0 ? "" : reinterpret_cast<const char*>(answer + model), c.model);
    }
}

// A btrfs root has device numbers of its own (major 0); the mount table names its device.
TEST(RootSource, TheLastMountOnRootNamesTheDevice)
{
    const struct {
        const char* what;
        const char* mountinfo;
        const char* source;  // null: none
    } cases[] = {
        {"btrfs subvolume",
         "22 1 0:21 / /proc rw,relatime - proc proc rw\n"
         "29 1 0:26 /root / rw,relatime shared:1 - btrfs /dev/nvme0n1p3 rw,ssd,subvolid=257,subvol=/root\n"
         "30 29 0:26 /home /home rw,relatime shared:2 - btrfs /dev/nvme0n1p3 rw,subvol=/home\n",
         "/dev/nvme0n1p3"},
        {"no optional fields, no line end", "22 1 8:1 / / rw - ext4 /dev/sda1 rw", "/dev/sda1"},
        {"a container's overlay over the machine's root",
         "21 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
         "565 480 0:52 / / rw,relatime master:212 - overlay overlay rw,lowerdir=/l,upperdir=/u\n",
         "overlay"},
        {"an escaped blank", "25 1 0:30 / / rw - btrfs /dev/disk/by-label/my\\040disk rw\n",
         "/dev/disk/by-label/my disk"},
        {"only other mount points", "30 29 0:26 /home /home rw - btrfs /dev/sda2 rw\n", nullptr},
        {"a line cut before its source", "29 1 0:26 / / rw - btrfs", nullptr},
        {"no separator", "29 1 0:26 / / rw btrfs /dev/sda2 rw\n", nullptr},
        {"empty", "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        char source[64] = "unchanged";
        const int found = linux_root_source(c.mountinfo, source, sizeof source);
        if (c.source == nullptr) {
            EXPECT_EQ(found, 0);
        } else {
            ASSERT_EQ(found, 1);
            EXPECT_STREQ(source, c.source);
        }
    }
}


// Boards and ARM cloud machines. A Raspberry Pi 4's Ethernet port is a platform device (no PCI,
// no USB) and its Wi-Fi sits on SDIO; an ARM cloud VM has virtio on PCI behind a PCIe host
// bridge that is itself a platform device. Each is an adapter: it has a device.
TEST_F(Machines, BoardsAndArmVirtualMachinesListTheirAdapters)
{
    const struct {
        const char* tree;
        std::vector<Named> expected;
    } cases[] = {
        {"raspberry-pi-4", {{"eth0", 6, "dc a6 32 01 02 03"}, {"wlan0", 71, "dc a6 32 01 02 04"}}},
        {"arm-cloud-vm", {{"enp0s1", 6, "52 54 00 ab cd ef"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tree);
        use_fixture(c.tree);
        EXPECT_EQ(named_adapters(), c.expected);
    }
}

std::string host_source(const char* fixture, const char* root, const char** list)
{
    linux_set_sysfs_root(fixture_root(fixture).c_str());
    linux_set_root_device(root);
    reset_diagnostics();
    diagnostic_level = 3;
    diagnostic_sink = capture;
    captured.clear();
    clear_host_composite();
    *list = build_host_composite();
    diagnostic_sink = nullptr;
    reset_diagnostics();
    return captured;
}

TEST_F(Machines, HostSourceTakesTheEndOfTheSerialAndNamesTheDisk)
{
    const char* list = nullptr;
    EXPECT_EQ(host_source("desktop-lvm", "254:0", &list),
              "trace 6005: host source: disk 0 \"sda\" opened\n"
              "trace 6006: host source: disk 0 \"sda\", model \"Samsung SSD 860\", serial number \"S3Z9NB0K654321P\"\n");
    ASSERT_NE(list, nullptr);
    // Three entries: the last is the padded NVMe serial's last 12 significant characters.
    EXPECT_EQ(std::string(list).substr(26), "9NB0K654321P");

    // 600 characters: the answer keeps the end, and the end is what counts.
    EXPECT_EQ(host_source("longserial", nullptr, &list).substr(0, 46),
              "trace 6005: host source: disk 0 \"vda\" opened\nt");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(std::string(list).substr(26), "89ABCDEFGHIJ");

    // A disk that reports no serial number is told as such, as on the other system.
    EXPECT_EQ(host_source("noserial", nullptr, &list),
              "trace 6005: host source: disk 0 \"vda\" opened\n"
              "trace 6006: host source: disk 0 \"vda\" gave no serial number\n"
              "No serial number for the disk\n");
    EXPECT_EQ(list, nullptr);

    EXPECT_EQ(host_source("container", nullptr, &list), "trace 6005: host source: disk 0 could not be opened\n");
    EXPECT_EQ(list, nullptr);
}

// A "/" whose disk cannot be told fails the host source with the system's error, at level 1 and
// in the failure note that the library's report is made from, rather than taking another disk.
TEST_F(Machines, HostSourceReportsARootThatCannotBeTold)
{
    use_fixture("desktop-lvm");
    linux_set_mount_table("/nonexistent/tarnquist/mountinfo");
    reset_diagnostics();
    diagnostic_level = 1;
    diagnostic_sink = capture;
    captured.clear();
    clear_host_composite();
    take_failure_note();
    EXPECT_EQ(build_host_composite(), nullptr);
    const FailureNote note = take_failure_note();
    diagnostic_sink = nullptr;
    reset_diagnostics();
    EXPECT_EQ(captured, "Reading the disks failed with error 2\n\tError: No such file or directory\n");
    EXPECT_EQ(note.code, 2018);
    EXPECT_EQ(note.system_error, 2u);
}

// The SD card of a board is its first disk, with the card's serial number as the kernel writes
// it ("0x%08x"); the ARM VM's virtio disk gives its serial as any VM's does. The board's loop
// device is no disk.
TEST_F(Machines, BoardsSdCardAndArmVirtualMachinesDiskAreTheFirstDisks)
{
    const struct {
        const char* tree;
        const char* trace;
        const char* serial_entry;
    } cases[] = {
        {"raspberry-pi-4",
         "trace 6005: host source: disk 0 \"mmcblk0\" opened\n"
         "trace 6006: host source: disk 0 \"mmcblk0\", serial number \"0x9c3ab1f2\"\n",
         "0x9c3ab1f2"},
        {"arm-cloud-vm",
         "trace 6005: host source: disk 0 \"vda\" opened\n"
         "trace 6006: host source: disk 0 \"vda\", serial number \"arm-vm-root-3f2a\"\n",
         "vm-root-3f2a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tree);
        const char* list = nullptr;
        EXPECT_EQ(host_source(c.tree, nullptr, &list), c.trace);
        ASSERT_NE(list, nullptr);
        // The count, the user and processor entries, then the serial's last 12 characters at most.
        EXPECT_EQ(std::string(list).substr(0, 2), "03");
        EXPECT_EQ(std::string(list).substr(26), c.serial_entry);
    }
}

}  // namespace
