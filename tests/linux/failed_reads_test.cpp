// Every read that the layer makes, failed in turn: a failure other than "not there" must come
// out as the query's error with the system's number, never as a machine with fewer adapters or
// another first disk.

#include <dirent.h>
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "adapter_rules.h"
#include "diag/diagnostic.h"
#include "identity/producers.h"
#include "platform/platform.h"
#include "captured_diagnostics.h"
#include "root_device.h"
#include "linux_sysfs.h"
#include "sysfs_fixture.h"

namespace {

std::vector<std::string> reads;   // what each read of the run asked for
std::size_t fail_at = SIZE_MAX;   // the read to fail (0-based)
int fail_with = 0;

int hook(const char* what)
{
    const std::size_t index = reads.size();
    reads.emplace_back(what);
    return index == fail_at ? fail_with : 0;
}

class Faults : public SysfsTest {
protected:
    void SetUp() override
    {
        reads.clear();
        fail_at = SIZE_MAX;
        linux_set_fault_hook(hook);
    }
    void TearDown() override
    {
        linux_set_fault_hook(nullptr);
        SysfsTest::TearDown();
    }
    // Points the layer at the tree again, which forgets the adapters it listed.
    void use(const char* fixture)
    {
        if (fixture != nullptr) {
            use_fixture(fixture);
        } else {
            linux_set_sysfs_root(nullptr);
        }
    }
};

std::uint32_t query_adapters_once()
{
    std::uint32_t size = 64 * 1024;
    void* block = platform_heap_alloc(size);
    const std::uint32_t result = platform_query_adapters(block, &size);
    platform_heap_free(block);
    return result;
}

TEST_F(Faults, EachAdapterReadThatFailsFailsTheQuery)
{
    // The laptop reaches USB devices' parents; the hotspot and the server have ports to pair;
    // null is this machine's own tree with the kernel's permanent addresses.
    for (const char* fixture : {"laptop", "hotspot", "server", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(fixture != nullptr ? fixture : "/sys");
        use(fixture);
        reads.clear();
        fail_at = SIZE_MAX;
        const std::uint32_t clean = query_adapters_once();
        ASSERT_TRUE(clean == ADAPTER_QUERY_OK || clean == ADAPTER_QUERY_NO_DATA) << clean;
        const std::vector<std::string> all = reads;
        ASSERT_GT(all.size(), 3u);
        for (const int error : {EMFILE, EIO, EACCES}) {
            for (std::size_t i = 0; i < all.size(); ++i) {
                SCOPED_TRACE("read " + std::to_string(i) + " (" + all[i] + "), errno " + std::to_string(error));
                use(fixture);
                reads.clear();
                fail_at = i;
                fail_with = error;
                // A netlink socket refused (a sandbox's EACCES), or its request or answer (a
                // security module's), sends the layer to /sys/class/net, which must give the
                // same answer.
                const bool refused = all[i].rfind("netlink ", 0) == 0 && error == EACCES;
                EXPECT_EQ(query_adapters_once(), refused ? clean : static_cast<std::uint32_t>(error));
            }
        }
    }
}

// The kernel's permanent-address request: a driver without it, a device gone, or a system that
// has no such request at all (qemu-user passes no ethtool request on to the host's kernel)
// reports no permanent address, and the current one stands; any other error fails the query.
TEST_F(Faults, PermanentAddressRequestTheSystemLacksIsNoPermanentAddress)
{
    static int error;
    const struct {
        int error;
        int outcome;
    } cases[] = {
        {EOPNOTSUPP, LINUX_READ_ABSENT}, {EINVAL, LINUX_READ_ABSENT}, {ENXIO, LINUX_READ_ABSENT},
        {ENOSYS, LINUX_READ_ABSENT},
        // No such device: the interface is not in this namespace, so the listing is read again.
        {ENODEV, LINUX_LINKS_CHANGED},
        {EIO, LINUX_READ_FAILED},        {EPERM, LINUX_READ_FAILED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        error = c.error;
        // The request names the interface; only that read fails.
        linux_set_fault_hook([](const char* what) { return std::strcmp(what, "eth0") == 0 ? error : 0; });
        std::uint8_t address[8] = {};
        std::uint32_t length = 99;
        EXPECT_EQ(linux_ethtool_permanent_address("eth0", address, sizeof address, &length), c.outcome);
        EXPECT_EQ(length, 0U);
        if (c.outcome == LINUX_READ_FAILED) {
            EXPECT_EQ(linux_read_error(), c.error);
        }
        linux_set_fault_hook(nullptr);
    }
}

// A path that is not there is absence, which the rules interpret: never an error number, and
// never a crash. (The reading of an open file or listing never finds "not there".)
TEST_F(Faults, EachAdapterReadThatFindsNothingIsNoError)
{
    use("hotspot");
    reads.clear();
    ASSERT_EQ(query_adapters_once(), ADAPTER_QUERY_OK);
    const std::vector<std::string> all = reads;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i] == "read" || all[i] == "readdir") {
            continue;
        }
        SCOPED_TRACE("read " + std::to_string(i) + " (" + all[i] + ")");
        use("hotspot");
        reads.clear();
        fail_at = i;
        fail_with = ENOENT;
        const std::uint32_t result = query_adapters_once();
        // Only the interface list itself missing is an error (the system's "not found").
        EXPECT_TRUE(result == ADAPTER_QUERY_OK || result == ADAPTER_QUERY_NO_DATA ||
                    (i == 0 && result == static_cast<std::uint32_t>(ENOENT)))
            << result;
    }
}

// An interface being removed keeps its files a moment longer, and their reads fail with EINVAL
// or ENODEV: the interface went meanwhile, so the reading is made again and finds the machine as
// it is, not an error. A file that keeps failing so is the interfaces never holding still.
TEST_F(Faults, AttributeOfAVanishingInterfaceIsReadAgain)
{
    for (const char* fixture : {"laptop", "hotspot", "server"}) {
        use(fixture);
        reads.clear();
        fail_at = SIZE_MAX;
        const std::uint32_t clean = query_adapters_once();
        ASSERT_EQ(clean, ADAPTER_QUERY_OK);
        const std::vector<std::string> all = reads;
        std::size_t attribute_reads = 0;
        for (const int error : {EINVAL, ENODEV}) {
            for (std::size_t i = 0; i < all.size(); ++i) {
                if (all[i] != "read") {
                    continue;
                }
                ++attribute_reads;
                SCOPED_TRACE(std::string(fixture) + " read " + std::to_string(i) + " (after " + all[i - 1] +
                             "), errno " + std::to_string(error));
                use(fixture);
                reads.clear();
                fail_at = i;
                fail_with = error;
                EXPECT_EQ(query_adapters_once(), clean);
            }
            static int always;
            always = error;
            use(fixture);
            linux_set_fault_hook([](const char* what) { return std::strcmp(what, "read") == 0 ? always : 0; });
            EXPECT_EQ(query_adapters_once(), LINUX_ERROR_INTERFACES_DIFFER);
            linux_set_fault_hook(hook);
        }
        EXPECT_GT(attribute_reads, 4u);
    }
}

// Opens disk 0 and asks for its serial: 0 when the answer came, else the disk's error number
// (or UINT32_MAX for a failure without one).
std::uint32_t disk_outcome()
{
    DiskHandle handle = nullptr;
    if (platform_open_disk(0, &handle) == 0) {
        return platform_disk_error() != 0 ? platform_disk_error() : UINT32_MAX;
    }
    std::uint8_t answer[512] = {};
    std::uint32_t returned = 0;
    const int queried = platform_query_storage(handle, answer, sizeof answer, &returned);
    const std::uint32_t error = platform_disk_error();
    platform_close_disk(handle);
    return queried != 0 ? 0 : error != 0 ? error : UINT32_MAX;
}

TEST_F(Faults, EachDiskReadThatFailsFailsTheDisk)
{
    struct Tree {
        const char* fixture;
        const char* root;
    };
    // The LVM tree follows / through device-mapper and partitions; the desktop reads unit serial
    // number pages; the laptop passes over a removable card reader.
    // Null is this machine's own tree, where the device of "/" is asked of the system; it counts
    // only when this machine has a disk with a serial number.
    // Each with what a lookup keeps for the next forgotten (the tree set again), and then kept:
    // the reads that prove what is kept fail the disk as the lookup's own do.
    for (const Tree tree : {Tree{"desktop-lvm", "254:0"}, Tree{"raid1", "9:127"}, Tree{"desktop", nullptr},
                            Tree{"laptop", nullptr}, Tree{nullptr, nullptr}}) {
        SCOPED_TRACE(tree.fixture != nullptr ? tree.fixture : "/sys");
        const auto forget = [this, &tree] {
            use(tree.fixture);
            if (tree.fixture != nullptr) {
                linux_set_root_device(tree.root);
            }
        };
        forget();
        reads.clear();
        fail_at = SIZE_MAX;
        if (tree.fixture == nullptr && disk_outcome() != 0) {
            continue;
        }
        for (const bool kept : {false, true}) {
            SCOPED_TRACE(kept ? "what a lookup keeps" : "a lookup afresh");
            // Makes the state the recorded run starts from: nothing kept, or what a lookup keeps.
            const auto prepare = [&forget, kept] {
                forget();
                fail_at = SIZE_MAX;
                if (kept) {
                    ASSERT_EQ(disk_outcome(), 0u);
                }
                reads.clear();
            };
            prepare();
            ASSERT_EQ(disk_outcome(), 0u);
            const std::vector<std::string> all = reads;
            ASSERT_GT(all.size(), kept ? 2u : 3u);
            for (std::size_t i = 0; i < all.size(); ++i) {
                SCOPED_TRACE("read " + std::to_string(i) + " (" + all[i] + ")");
                prepare();
                fail_at = i;
                fail_with = EMFILE;
                EXPECT_EQ(disk_outcome(), static_cast<std::uint32_t>(EMFILE));
            }
        }
    }
}

// The user database: a read that fails leaves the program without a name (the user entry is
// then made from "NoUser"), and never with a wrong one.
TEST_F(Faults, EachUserDatabaseReadThatFailsGivesNoName)
{
    char name[512];
    std::uint32_t size = sizeof name;
    linux_forget_user_name();
    reads.clear();
    ASSERT_EQ(platform_user_name(name, &size), 1);
    const std::string expected = name;
    const std::vector<std::string> all = reads;
    ASSERT_GE(all.size(), 2u);  // the opening and at least one read
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE("read " + std::to_string(i) + " (" + all[i] + ")");
        linux_forget_user_name();
        reads.clear();
        fail_at = i;
        fail_with = EIO;
        size = sizeof name;
        EXPECT_EQ(platform_user_name(name, &size), 0);
    }
    fail_at = SIZE_MAX;
    linux_forget_user_name();
    size = sizeof name;
    ASSERT_EQ(platform_user_name(name, &size), 1);
    EXPECT_EQ(name, expected);
}


// What a user sees at level 1 when the descriptor limit is reached: the system's error, not a
// machine without adapters or without a disk.
TEST_F(Faults, TheSourcesReportTheSystemsErrorAndText)
{
    use("desktop-lvm");
    linux_set_root_device("254:0");
    reset_diagnostics();
    diagnostic_level = 1;
    diagnostic_sink = capture;
    captured.clear();
    fail_at = 0;
    fail_with = EMFILE;
    clear_adapter_list();
    reads.clear();
    EXPECT_EQ(build_adapter_list(), nullptr);
    reads.clear();
    fail_at = 0;
    clear_host_composite();
    EXPECT_EQ(build_host_composite(), nullptr);
    diagnostic_sink = nullptr;
    reset_diagnostics();
    EXPECT_EQ(captured,
              "Query of the network adapters failed with error 24\n"
              "\tError: Too many open files\n"
              "No usable network adapter address.\n"
              "Reading the disks failed with error 24\n"
              "\tError: Too many open files\n");
}

// The end of a listing as a host's signal handler that does not restore errno leaves it (a
// SIGCHLD handler calling waitpid sets ECHILD): the handler ran after the C library's last look at
// errno, so readdir returns no entry with errno set. While armed, readdir below does just that at
// the end of every listing.
bool errno_clobbered_at_end = false;

TEST_F(SysfsTest, AListingEndsAtItsEndWhateverASignalHandlerLeavesInErrno)
{
    use_fixture("desktop");
    errno_clobbered_at_end = true;
    int outcome = LINUX_READ_DONE;
    std::size_t count = 0;
    DIR* folder = nullptr;
    ASSERT_EQ(linux_open_folder("class/net", &folder), LINUX_READ_DONE);
    for (;;) {
        const dirent* entry = nullptr;
        outcome = linux_next_entry(folder, &entry);
        if (outcome != LINUX_READ_DONE || entry == nullptr) {
            break;
        }
        ++count;
    }
    closedir(folder);
    errno_clobbered_at_end = false;
    EXPECT_EQ(outcome, LINUX_READ_DONE) << "the listing failed with error " << linux_read_error();
    EXPECT_EQ(count, 5U) << "the fixture's class/net lists five interfaces";
}

}  // namespace

// Every readdir of this test program passes through here: the C library's own, unless the test
// above is armed and the listing has ended.
extern "C" struct dirent* readdir(DIR* folder)
{
    using Readdir = struct dirent* (*)(DIR*);
    static const auto next = reinterpret_cast<Readdir>(dlsym(RTLD_NEXT, "readdir"));
    struct dirent* entry = next(folder);
    if (entry == nullptr && errno == 0 && errno_clobbered_at_end) {
        errno = ECHILD;
    }
    return entry;
}
