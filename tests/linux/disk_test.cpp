// The disk choice and the storage answer over fixture trees.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/platform.h"
#include "root_device.h"
#include "sysfs_fixture.h"

namespace {

std::uint32_t load_word(const std::uint8_t* at)
{
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

enum class Outcome { Serial, NoSerial, NoDisk };

struct DiskCase {
    const char* fixture;
    std::uint32_t index;
    Outcome outcome;
    std::string serial;
};

class DiskQuery : public SysfsTest {};

TEST_F(DiskQuery, ChoosesDisksInOrderAndKeepsTheirSerials)
{
    using std::string_literals::operator""s;
    const DiskCase cases[] = {
        // NVMe before the USB hard disk, although the USB controller's slot (00:0d.0) comes
        // first; the card reader is removable; loop and zram have no device. The kernel's
        // padding blanks and the line end that sysfs adds are gone.
        {"laptop", 0, Outcome::Serial, "S4EWNX0R123456"},
        {"laptop", 1, Outcome::NoSerial, ""},
        {"laptop", 2, Outcome::NoDisk, ""},
        // sdb sits on the first port and comes first; its page serial loses its leading blanks,
        // sda's is cut at the page's zero padding; sr0, md0 and dm-0 are not disks.
        {"desktop", 0, Outcome::Serial, "WD-WCC4N7654321"},
        {"desktop", 1, Outcome::Serial, "Z1D2ABCD"},
        {"desktop", 2, Outcome::NoDisk, ""},
        // A virtio serial, which sysfs gives without a line end.
        {"vm", 0, Outcome::Serial, "vm-disk-0001"},
        {"container", 0, Outcome::NoDisk, ""},
        {"noserial", 0, Outcome::NoSerial, ""},
    };
    for (const DiskCase& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " disk " + std::to_string(c.index));
        use_fixture(c.fixture);
        DiskHandle handle = nullptr;
        const int opened = platform_open_disk(c.index, &handle);
        if (c.outcome == Outcome::NoDisk) {
            EXPECT_EQ(opened, 0);
            continue;
        }
        ASSERT_EQ(opened, 1);
        std::uint8_t answer[512];
        std::memset(answer, 0xA5, sizeof answer);
        std::uint32_t returned = 0;
        const int queried = platform_query_storage(handle, answer, sizeof answer, &returned);
        platform_close_disk(handle);
        // A disk without a serial answers, as the system's own query does, with no serial.
        ASSERT_EQ(queried, 1);
        if (c.outcome == Outcome::NoSerial) {
            EXPECT_EQ(load_word(answer + STORAGE_SERIAL_OFFSET_POSITION), 0u);
            continue;
        }
        const std::uint32_t offset = load_word(answer + STORAGE_SERIAL_OFFSET_POSITION);
        ASSERT_GE(offset, 36u);
        ASSERT_LT(offset, returned);
        const std::string serial(reinterpret_cast<const char*>(answer + offset));
        EXPECT_EQ(serial, c.serial) << "got [" << hex_text(serial) << "] expected [" << hex_text(c.serial)
                                    << "]";
        EXPECT_EQ(returned, offset + serial.size() + 1);
        EXPECT_EQ(load_word(answer + 4), returned);
    }
}

TEST_F(DiskQuery, TooSmallAnswerKeepsTheSerialsEndOrFails)
{
    use_fixture("vm");
    DiskHandle handle = nullptr;
    ASSERT_EQ(platform_open_disk(0, &handle), 1);
    std::uint8_t answer[512] = {};
    std::uint32_t returned = 0;
    ASSERT_EQ(platform_query_storage(handle, answer, sizeof answer, &returned), 1);
    const std::uint32_t needed = returned;

    // One byte short drops the serial's first character, which the identifier never uses.
    returned = 0;
    ASSERT_EQ(platform_query_storage(handle, answer, needed - 1, &returned), 1);
    EXPECT_EQ(returned, needed - 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(answer + load_word(answer + STORAGE_SERIAL_OFFSET_POSITION)),
                 "m-disk-0001");
    // No room for the descriptor itself.
    EXPECT_EQ(platform_query_storage(handle, answer, 8, &returned), 0);
    EXPECT_EQ(platform_query_storage(handle, answer, needed, &returned), 1);
    EXPECT_EQ(returned, needed);
    platform_close_disk(handle);
}

}  // namespace

namespace {

namespace fs = std::filesystem;

void write_text(const fs::path& path, const std::string& text)
{
    std::ofstream(path) << text;
}

// A disk of a generated tree: its block entry links into devices/, as in sysfs, and its device
// link points to the device folder; numbers gives dev/block/<numbers>.
struct TreeDisk {
    std::string name;
    std::string device;  // under devices/pci0000:00/
    std::string serial;
    std::string numbers;
    std::string sequence;  // diskseq; empty: the kernel has none
};

// A sysfs tree written for one test, removed afterwards.
class GeneratedTree : public SysfsTest {
protected:
    fs::path root = fs::path(testing::TempDir()) / ("tarnquist-i17-disk-" + std::to_string(getpid()));

    void TearDown() override
    {
        linux_set_fault_hook(nullptr);
        SysfsTest::TearDown();
        fs::remove_all(root);
    }

    void add(const TreeDisk& disk)
    {
        const fs::path device = root / "devices/pci0000:00" / disk.device;
        const fs::path folder = device / "block" / disk.name;
        fs::create_directories(folder);
        fs::create_directories(root / "block");
        fs::create_directories(root / "dev/block");
        const std::string inside = "../devices/pci0000:00/" + disk.device + "/block/" + disk.name;
        fs::create_symlink(inside, root / "block" / disk.name);
        fs::create_symlink("../" + inside, root / "dev/block" / disk.numbers);
        fs::create_symlink("../../../" + fs::path(disk.device).filename().string(), folder / "device");
        write_text(folder / "serial", disk.serial);
        write_event(folder, disk.name, disk.numbers, disk.sequence);
    }

    // The disk's uevent file, as the kernel writes it; no DISKSEQ line for an empty sequence.
    static void write_event(const fs::path& folder, const std::string& name, const std::string& numbers,
                            const std::string& sequence)
    {
        const std::size_t colon = numbers.find(':');
        std::string text = "MAJOR=" + numbers.substr(0, colon) + "\nMINOR=" + numbers.substr(colon + 1) +
                           "\nDEVNAME=" + name + "\nDEVTYPE=disk\n";
        if (!sequence.empty()) {
            text += "DISKSEQ=" + sequence + "\n";
        }
        write_text(folder / "uevent", text);
    }

    void use() { linux_set_sysfs_root(root.c_str()); }
};

// The serial number of disk index, "" when it has none; "error N" when the lookup failed.
std::string disk_serial(std::uint32_t index)
{
    DiskHandle handle = nullptr;
    if (platform_open_disk(index, &handle) == 0) {
        return platform_disk_error() != 0 ? "error " + std::to_string(platform_disk_error()) : "no disk";
    }
    std::uint8_t answer[512] = {};
    std::uint32_t returned = 0;
    const int queried = platform_query_storage(handle, answer, sizeof answer, &returned);
    platform_close_disk(handle);
    if (queried == 0) {
        return "error " + std::to_string(platform_disk_error());
    }
    const std::uint32_t offset = load_word(answer + STORAGE_SERIAL_OFFSET_POSITION);
    return offset == 0 ? "" : reinterpret_cast<const char*>(answer + offset);
}

// A JBOD or SAN multipath machine: 70 whole disks on an earlier slot than the system disk.
TEST_F(GeneratedTree, TheSystemDiskComesFirstAmongSeventyThatSortBeforeIt)
{
    for (int i = 0; i < 70; ++i) {
        add({"sd" + std::to_string(i), "0000:00:03.0/host" + std::to_string(i), "DATA-" + std::to_string(i),
             "8:" + std::to_string(16 * i), ""});
    }
    add({"vda", "0000:00:09.0/virtio5", "SYSTEM-DISK", "252:0", ""});
    use();
    linux_set_root_device("252:0");
    EXPECT_EQ(disk_serial(0), "SYSTEM-DISK");
    EXPECT_EQ(disk_serial(1), "DATA-0");
    EXPECT_EQ(disk_serial(2), "DATA-1");
    EXPECT_EQ(disk_serial(70), "DATA-69");
    EXPECT_EQ(disk_serial(71), "no disk");
    // "/" on no disk: the order alone, the host numbers compared by value.
    linux_set_root_device(nullptr);
    EXPECT_EQ(disk_serial(0), "DATA-0");
    EXPECT_EQ(disk_serial(10), "DATA-10");
    EXPECT_EQ(disk_serial(70), "SYSTEM-DISK");
}

// How many reads asked for a file whose path ends in counted_leaf, counted through the fault hook.
std::string counted_leaf;
std::size_t leaf_reads = 0;
int count_leaf_reads(const char* what)
{
    const std::string path = what;
    leaf_reads += path.size() >= counted_leaf.size() &&
                          path.compare(path.size() - counted_leaf.size(), counted_leaf.size(), counted_leaf) == 0
                      ? 1U
                      : 0U;
    return 0;
}

// A tree of two virtio disks, "/" on vda (diskseq 9, serial as given) and vdb (OTHER-DISK, no
// diskseq), whose reads of files ending in leaf are counted. Returns vda's folder.
class CountedTree : public GeneratedTree {
protected:
    fs::path system_and_other_disk(const char* serial, const char* leaf)
    {
        add({"vda", "0000:00:09.0/virtio5", serial, "252:0", "9"});
        add({"vdb", "0000:00:0a.0/virtio6", "OTHER-DISK", "252:16", ""});
        use();
        linux_set_root_device("252:0");
        counted_leaf = leaf;
        linux_set_fault_hook(count_leaf_reads);
        return root / "devices/pci0000:00/0000:00:09.0/virtio5/block/vda";
    }
};

TEST_F(CountedTree, ASerialIsKeptOnlyWhileTheDeviceIsProvablyTheSame)
{
    const fs::path folder = system_and_other_disk("FIRST-DISK", "/serial");
    struct Step {
        const char* what;
        const char* serial;     // the serial file's text before the query
        const char* sequence;   // DISKSEQ before the query; null: none
        const char* numbers;    // MAJOR:MINOR before the query
        const char* expected;
        std::size_t reads;
    };
    const Step steps[] = {
        {"first query", "FIRST-DISK", "9", "252:0", "FIRST-DISK", 2},
        // The file changed but the kernel proves the same device: the kept serial answers.
        {"same device", "CHANGED", "9", "252:0", "FIRST-DISK", 0},
        {"a new disk in its place", "SWAPPED-DISK", "10", "252:0", "SWAPPED-DISK", 2},
        {"other device numbers", "RENUMBERED", "10", "252:32", "RENUMBERED", 2},
        // A virtio disk whose request failed, or a SCSI page not yet filled in, shows an empty
        // serial: never kept, so the same device's serial is read again.
        {"an empty serial", "", "12", "252:32", "", 2},
        {"the same device's serial, read at last", "FILLED-IN", "12", "252:32", "FILLED-IN", 2},
        {"then kept", "CHANGED-AGAIN", "12", "252:32", "FILLED-IN", 0},
        {"no diskseq", "NO-SEQUENCE", nullptr, "252:32", "NO-SEQUENCE", 2},
        {"no diskseq again", "STILL-READ", nullptr, "252:32", "STILL-READ", 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        write_text(folder / "serial", step.serial);
        write_event(folder, "vda", step.numbers, step.sequence != nullptr ? step.sequence : "");
        leaf_reads = 0;
        EXPECT_EQ(disk_serial(0), step.expected);
        // device/serial first, then serial.
        EXPECT_EQ(leaf_reads, step.reads);
    }
    // Kept again; then the tree is set anew, and what was kept for the old one lapses.
    write_event(folder, "vda", "252:32", "11");
    EXPECT_EQ(disk_serial(0), "STILL-READ");
    write_text(folder / "serial", "ANOTHER-TREE");
    use();
    linux_set_root_device("252:0");
    EXPECT_EQ(disk_serial(0), "ANOTHER-TREE");
}

// Disk 0 under "/" is chosen by the rules again unless the kernel proves it the same device.
TEST_F(CountedTree, TheRootDiskIsChosenAgainUnlessProvablyTheSameDevice)
{
    const fs::path folder = system_and_other_disk("SYSTEM-DISK", "/removable");
    struct Step {
        const char* what;
        const char* removable;  // vda's removable file before the lookup
        const char* sequence;   // its DISKSEQ; empty: none
        const char* expected;
        bool rules_read;  // whether the rules read vda's attributes
    };
    const Step steps[] = {
        {"first lookup", "0", "9", "SYSTEM-DISK", true},
        // The file changed but the kernel proves the same device, whose attribute cannot change.
        {"same device", "1", "9", "SYSTEM-DISK", false},
        // A removable medium in its place is no disk by the rules: the order gives disk 0.
        {"a new medium", "1", "10", "OTHER-DISK", true},
        {"a new disk again", "0", "11", "SYSTEM-DISK", true},
        {"no diskseq", "0", "", "SYSTEM-DISK", true},
        {"no diskseq again", "0", "", "SYSTEM-DISK", true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        write_text(folder / "removable", step.removable);
        write_event(folder, "vda", "252:0", step.sequence);
        leaf_reads = 0;
        EXPECT_EQ(disk_serial(0), step.expected);
        EXPECT_EQ(leaf_reads > 0, step.rules_read);
    }
}

// "/" on a plain chain, the disk itself or one partition of it, is not followed down to its disk
// again while the disk's uevent, read through the chain (dev/block/<numbers>, or the folder that
// holds that partition), names the same disk with the same sequence number. Each lookup that
// follows the chain lists the whole disk's slaves folder, which the hook counts.
TEST_F(CountedTree, ThePlainChainOfTheRootIsFollowedAgainUnlessProvedTheSame)
{
    const fs::path vda = system_and_other_disk("SYSTEM-DISK", "/slaves");
    add({"sdb", "0000:00:0b.0/virtio7", "PARTITIONED-DISK", "8:16", "4"});
    const fs::path sdb = root / "devices/pci0000:00/0000:00:0b.0/virtio7/block/sdb";
    // A partition: its folder in its disk's, a partition file, and the links sysfs has for it.
    const auto add_partition = [this](const fs::path& disk, const std::string& name, const std::string& numbers) {
        fs::create_directories(disk / name);
        write_text(disk / name / "partition", name.substr(3));
        fs::create_directories(root / "class/block");
        const std::string inside = fs::relative(disk, root).string();
        fs::create_symlink("../../" + inside, root / "class/block" / disk.filename());
        fs::remove(root / "dev/block" / numbers);
        fs::create_symlink("../../" + inside + "/" + name, root / "dev/block" / numbers);
    };
    add_partition(sdb, "sdb2", "8:18");
    use();
    struct Step {
        const char* what;
        const char* root;          // the device numbers of "/"
        void (*change)(const fs::path& vda, const fs::path& sdb, const fs::path& tree);
        const char* expected;
        bool followed;
    };
    const Step steps[] = {
        {"first lookup", "252:0", nullptr, "SYSTEM-DISK", true},
        {"the same disk", "252:0", nullptr, "SYSTEM-DISK", false},
        {"a new disk in its place", "252:0",
         [](const fs::path& disk, const fs::path&, const fs::path&) { write_event(disk, "vda", "252:0", "10"); },
         "SYSTEM-DISK", true},
        {"kept again", "252:0", nullptr, "SYSTEM-DISK", false},
        // The uevent at those numbers names another disk: nothing proves the chain.
        {"another disk's name at the numbers", "252:0",
         [](const fs::path& disk, const fs::path&, const fs::path&) { write_event(disk, "vdz", "252:0", "10"); },
         "SYSTEM-DISK", true},
        {"and still not proven", "252:0", nullptr, "SYSTEM-DISK", true},
        {"its own name again", "252:0",
         [](const fs::path& disk, const fs::path&, const fs::path&) { write_event(disk, "vda", "252:0", "10"); },
         "SYSTEM-DISK", true},
        {"/ on another device", "8:18", nullptr, "PARTITIONED-DISK", true},
        {"a partition, kept", "8:18", nullptr, "PARTITIONED-DISK", false},
        {"the partition's disk renewed", "8:18",
         [](const fs::path&, const fs::path& disk, const fs::path&) { write_event(disk, "sdb", "8:16", "5"); },
         "PARTITIONED-DISK", true},
        {"kept again", "8:18", nullptr, "PARTITIONED-DISK", false},
        // The same numbers now a partition in the other disk's folder: its uevent names vda.
        {"the numbers a partition of another disk", "8:18",
         [](const fs::path& disk, const fs::path&, const fs::path& tree) {
             fs::create_directories(disk / "vda2");
             write_text(disk / "vda2/partition", "2");
             fs::create_directories(tree / "class/block");
             fs::create_symlink("../../devices/pci0000:00/0000:00:09.0/virtio5/block/vda", tree / "class/block/vda");
             fs::remove(tree / "dev/block/8:18");
             fs::create_symlink("../../devices/pci0000:00/0000:00:09.0/virtio5/block/vda/vda2", tree / "dev/block/8:18");
         },
         "SYSTEM-DISK", true},
        {"that one kept", "8:18", nullptr, "SYSTEM-DISK", false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.change != nullptr) {
            step.change(vda, sdb, root);
        }
        linux_set_root_device(step.root);
        leaf_reads = 0;
        EXPECT_EQ(disk_serial(0), step.expected);
        EXPECT_EQ(leaf_reads > 0, step.followed);
    }
}

}  // namespace

namespace {

// The lookup of "/" through a mount table, as for btrfs, over the laptop tree (its disk 0 in
// order is the NVMe disk): a "/" on no disk keeps the order, a lookup that fails is the system's
// error, never the order's first disk.
TEST_F(GeneratedTree, ARootThatCannotBeToldIsAnErrorNotTheFirstDisk)
{
    fs::create_directories(root);
    const fs::path fifo = root / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto table = [&](const char* name, const std::string& root_line) {
        const fs::path path = root / name;
        write_text(path, "22 1 0:21 / /proc rw,relatime - proc proc rw\n" + root_line);
        return path.string();
    };
    const struct {
        const char* what;
        std::string mount_table;
        std::string expected;
    } cases[] = {
        {"overlay", table("overlay", "565 480 0:52 / / rw - overlay overlay rw,lowerdir=/l\n"), "S4EWNX0R123456"},
        {"tmpfs", table("tmpfs", "30 1 0:30 / / rw - tmpfs tmpfs rw\n"), "S4EWNX0R123456"},
        {"network root", table("nfs", "30 1 0:30 / / rw - nfs4 server:/export rw\n"), "S4EWNX0R123456"},
        {"no mount table (no /proc)", (root / "no-such-table").string(), "error " + std::to_string(ENOENT)},
        {"mount table a folder", root.string(), "error " + std::to_string(EISDIR)},
        {"mount table a FIFO", fifo.string(), "error " + std::to_string(EINVAL)},
        {"no mount on /", table("chroot", "30 1 0:30 /x /x rw - btrfs /dev/sda2 rw\n"),
         "error " + std::to_string(ENOENT)},
        {"device node missing", table("node", "30 1 0:30 /@ / rw - btrfs /dev/tarnquist-no-such-disk rw\n"),
         "error " + std::to_string(ENOENT)},
        {"a source longer than any device path",
         table("long", "30 1 0:30 /@ / rw - btrfs /dev/" + std::string(300, 'x') + " rw\n"),
         "error " + std::to_string(ENAMETOOLONG)},
    };
    use_fixture("laptop");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        linux_set_mount_table(c.mount_table.c_str());
        EXPECT_EQ(disk_serial(0), c.expected);
    }
    // Device numbers that sysfs does not list.
    linux_set_root_device("8:99");
    EXPECT_EQ(disk_serial(0), "error " + std::to_string(ENOENT));
    // What a test set lapses when the tree is set again: a fixture tree then has no root.
    linux_set_mount_table((root / "no-such-table").c_str());
    use_fixture("laptop");
    EXPECT_EQ(disk_serial(0), "S4EWNX0R123456");
}

// /proc gives a page or so per read; the mount on "/" may come after many pages of others.
TEST_F(GeneratedTree, TheMountTableIsReadToItsEnd)
{
    fs::create_directories(root);
    std::string text;
    for (int i = 0; text.size() < 300 * 1024; ++i) {
        text += std::to_string(100 + i) + " 29 0:" + std::to_string(60 + i) + " / /var/lib/containers/storage/overlay/" +
                std::to_string(i) + "/merged rw,relatime - overlay overlay rw,lowerdir=/l" + std::to_string(i) + "\n";
    }
    // The last mount on "/" counts, and the table's last line may lack its line end.
    const std::string tail = "29 1 0:26 /@ / rw - btrfs /dev/earlier rw\n29 1 0:26 /@ / rw - btrfs /dev/my\\040disk rw";
    write_text(root / "mountinfo", text + tail);
    char source[64] = "";
    ASSERT_EQ(linux_root_source_in((root / "mountinfo").c_str(), source, sizeof source), 1);
    EXPECT_STREQ(source, "/dev/my disk");

    // The line on "/" split at each of its characters by the end of the first 4 KiB read.
    const std::string line = "29 1 0:26 /@ / rw shared:1 - btrfs /dev/disk/by-id/nvme-X\\040Y_1 rw,ssd\n";
    for (std::size_t split = 0; split <= line.size(); ++split) {
        SCOPED_TRACE("split after " + std::to_string(split) + " characters");
        const std::string pad = "1 1 0:1 / /pad rw - tmpfs tmpfs rw,";
        const std::string padding = pad + std::string(4096 - split - pad.size() - 1, 'x') + "\n";
        write_text(root / "split", padding + line + "30 29 0:27 / /home rw - btrfs /dev/sdb rw\n");
        source[0] = '\0';
        ASSERT_EQ(linux_root_source_in((root / "split").c_str(), source, sizeof source), 1);
        EXPECT_STREQ(source, "/dev/disk/by-id/nvme-X Y_1");
    }
}

// Without sysfs (a chroot, a container without /sys) nothing is known of the disks.
TEST_F(GeneratedTree, NoBlockFolderIsAnErrorAsNoNetFolderIs)
{
    fs::create_directories(root / "class/net");
    use();
    EXPECT_EQ(disk_serial(0), "error " + std::to_string(ENOENT));
    std::uint32_t size = 4096;
    void* block = platform_heap_alloc(size);
    EXPECT_EQ(platform_query_adapters(block, &size), ADAPTER_QUERY_NO_DATA);
    platform_heap_free(block);
    fs::remove_all(root / "class");
    use();
    size = 4096;
    block = platform_heap_alloc(size);
    EXPECT_EQ(platform_query_adapters(block, &size), static_cast<std::uint32_t>(ENOENT));
    platform_heap_free(block);
}

}  // namespace
