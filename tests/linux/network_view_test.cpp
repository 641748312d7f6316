// The adapter query's view of the network: the interfaces of the process's own namespace from
// netlink, sysfs only where it shows the same interfaces, a reading made again when an interface
// is renamed or removed meanwhile, and the same answer where netlink sockets are refused.

#include <gtest/gtest.h>

#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "adapter_rules.h"
#include "platform/platform.h"
#include "sysfs_fixture.h"

namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path)
{
    std::ifstream file(path);
    std::string text;
    std::getline(file, text);
    return text;
}

// ---- A scripted kernel: the dump of the tree's interfaces, with changes ----

std::map<std::string, long> dump_index;                    // another index than the tree's
std::set<std::string> dump_hidden;                         // interfaces the dump leaves out
std::vector<std::string> dump_extra;                       // interfaces only the dump has
std::map<std::string, std::vector<std::uint8_t>> dump_permanent;
std::set<std::string> dump_left_out;                       // left out of the dump, there by index
std::map<std::string, std::string> dump_parent;            // another parent device ("": none)
bool dump_tells_parents = true;                            // false: a kernel before 5.17
int dumps_changed = 0;                                     // dumps still to mark as interrupted
int dumps_taken = 0;
std::vector<long> fetched;                                 // the indexes asked for one by one

LinuxLink make_link(const std::string& name, long index, unsigned type)
{
    LinuxLink link{};
    std::snprintf(link.name, sizeof link.name, "%s", name.c_str());
    link.ifindex = index;
    link.type = type;
    link.has_address = true;
    return link;
}

// The last component of what a link of the tree leads to, or "" where it leads nowhere.
std::string resolved_name(const fs::path& link)
{
    std::error_code error;
    const fs::path target = fs::canonical(link, error);
    return error ? std::string() : target.filename().string();
}

// Every interface of the tree as the kernel would tell it, the dump's changes applied.
std::vector<LinuxLink> tree_links()
{
    std::vector<LinuxLink> found;
    for (const auto& entry : fs::directory_iterator(fs::path(linux_sysfs_root()) / "class/net")) {
        const std::string name = entry.path().filename();
        if (dump_hidden.count(name) != 0) {
            continue;
        }
        LinuxLink link = make_link(name, std::stol(read_text(entry.path() / "ifindex")),
                                   static_cast<unsigned>(std::stoul(read_text(entry.path() / "type"))));
        if (const auto other = dump_index.find(name); other != dump_index.end()) {
            link.ifindex = other->second;
        }
        const std::string address = read_text(entry.path() / "address");
        for (std::size_t at = 0; at + 1 < address.size() && link.address_length < MAX_HARDWARE_ADDRESS; at += 3) {
            link.address[link.address_length++] = static_cast<std::uint8_t>(std::stoul(address.substr(at, 2), nullptr, 16));
        }
        if (const auto permanent = dump_permanent.find(name); permanent != dump_permanent.end()) {
            std::memcpy(link.permanent, permanent->second.data(), permanent->second.size());
            link.permanent_length = static_cast<std::uint32_t>(permanent->second.size());
        }
        std::string parent = resolved_name(entry.path() / "device");
        const std::string bus = parent.empty() ? "" : resolved_name(entry.path() / "device/subsystem");
        if (const auto other = dump_parent.find(name); other != dump_parent.end()) {
            parent = other->second;
        }
        if (dump_tells_parents && !parent.empty()) {
            link.parent_length = static_cast<std::uint32_t>(parent.size());
            std::snprintf(link.parent, sizeof link.parent, "%s", parent.c_str());
            link.parent_bus_length = static_cast<std::uint32_t>(bus.size());
            std::snprintf(link.parent_bus, sizeof link.parent_bus, "%s", bus.c_str());
        }
        found.push_back(link);
    }
    for (const std::string& name : dump_extra) {
        found.push_back(make_link(name, 90, 1));
    }
    return found;
}

int tree_lister(LinuxLink* links, std::size_t capacity, std::size_t* count)
{
    ++dumps_taken;
    if (dumps_changed > 0) {
        --dumps_changed;
        return LINUX_LINKS_CHANGED;
    }
    std::vector<LinuxLink> found;
    for (const LinuxLink& link : tree_links()) {
        if (dump_left_out.count(link.name) == 0) {
            found.push_back(link);
        }
    }
    *count = found.size();
    for (std::size_t i = 0; i < found.size() && i < capacity; ++i) {
        links[i] = found[i];
    }
    return LINUX_READ_DONE;
}

// The request for one interface: there for every interface of the namespace, the ones the dump
// leaves out among them.
int tree_fetcher(long index, LinuxLink* link)
{
    fetched.push_back(index);
    for (const LinuxLink& each : tree_links()) {
        if (each.ifindex == index) {
            *link = each;
            return LINUX_READ_DONE;
        }
    }
    return LINUX_LINKS_CHANGED;
}

std::uint64_t one_namespace() { return 1; }

// The request for kept interfaces by their indexes, answered from the tree as the dump would be.
std::vector<long> refreshed;  // the indexes asked for, all requests together
int refresh_calls = 0;

int tree_refresher(const long* indexes, std::size_t count, LinuxLink* links, std::uint64_t* cookie)
{
    ++refresh_calls;
    *cookie = 0;
    const std::vector<LinuxLink> all = tree_links();
    for (std::size_t i = 0; i < count; ++i) {
        refreshed.push_back(indexes[i]);
        const auto found = std::find_if(all.begin(), all.end(), [&](const LinuxLink& link) { return link.ifindex == indexes[i]; });
        if (found == all.end()) {
            return LINUX_LINKS_CHANGED;
        }
        links[i] = *found;
    }
    return LINUX_READ_DONE;
}

// A namespace that a test can move the caller to.
std::uint64_t current_namespace_number = 1;
std::uint64_t current_namespace() { return current_namespace_number; }

std::vector<std::string> readers_asked;

int counting_reader(const char* name, std::uint8_t*, std::uint32_t, std::uint32_t* length)
{
    readers_asked.emplace_back(name);
    *length = 0;
    return LINUX_READ_ABSENT;
}

struct Listed {
    std::uint32_t result;
    std::vector<std::string> adapters;  // "name type address"
};

Listed list_adapters()
{
    Listed listed{};
    std::uint32_t size = 64 * 1024;
    void* block = platform_heap_alloc(size);
    listed.result = platform_query_adapters(block, &size);
    if (listed.result == ADAPTER_QUERY_OK) {
        for (const void* record = platform_first_adapter(block); record != nullptr;) {
            AdapterView view{};
            platform_read_adapter(record, &view);
            std::string name;
            for (const wchar_t* c = view.name; *c != L'\0'; ++c) {
                name += static_cast<char>(*c);
            }
            const std::uint32_t kept = view.address_length < 8 ? view.address_length : 8;
            listed.adapters.push_back(name + " " + std::to_string(view.type) + " " + hex_text(view.address, kept));
            record = view.next;
        }
    }
    platform_heap_free(block);
    return listed;
}

class NetworkView : public SysfsTest {
protected:
    void SetUp() override
    {
        dump_index.clear();
        dump_hidden.clear();
        dump_extra.clear();
        dump_permanent.clear();
        dump_left_out.clear();
        dump_parent.clear();
        dump_tells_parents = true;
        dumps_changed = 0;
        dumps_taken = 0;
        fetched.clear();
        readers_asked.clear();
    }
    void TearDown() override
    {
        linux_set_fault_hook(nullptr);
        SysfsTest::TearDown();
    }
    // The tree as sysfs alone shows it, and as the scripted kernel and sysfs together show it.
    Listed from_sysfs(const char* fixture)
    {
        use_fixture(fixture);
        return list_adapters();
    }
    Listed from_dump(const char* fixture)
    {
        use_fixture(fixture);
        linux_set_link_lister(tree_lister);
        return list_adapters();
    }
};

TEST_F(NetworkView, AgreeingDumpGivesWhatTheTreeGives)
{
    for (const char* fixture : {"laptop", "desktop", "hotspot", "server", "server-no-dev-port", "vm"}) {
        SCOPED_TRACE(fixture);
        const Listed alone = from_sysfs(fixture);
        const Listed both = from_dump(fixture);
        ASSERT_EQ(alone.result, ADAPTER_QUERY_OK);
        EXPECT_EQ(both.result, ADAPTER_QUERY_OK);
        EXPECT_EQ(both.adapters, alone.adapters);
    }
}

// The dump's permanent address is taken as it comes; the ethtool request is made only for an
// interface that the dump brought none for (a kernel before 5.6).
TEST_F(NetworkView, DumpsPermanentAddressSparesTheRequest)
{
    use_fixture("vm");
    linux_set_link_lister(tree_lister);
    linux_set_permanent_address_reader(counting_reader);
    dump_permanent["eth0"] = {0x52, 0x54, 0x00, 0xaa, 0xbb, 0xcc};
    Listed listed = list_adapters();
    EXPECT_EQ(listed.adapters, std::vector<std::string>{"eth0 6 52 54 00 aa bb cc"});
    EXPECT_TRUE(readers_asked.empty());

    dump_permanent.clear();
    platform_begin_reading();
    listed = list_adapters();
    EXPECT_EQ(listed.adapters, std::vector<std::string>{"eth0 6 52 54 00 12 34 56"});
    EXPECT_EQ(readers_asked, std::vector<std::string>{"eth0"});
}

// A process in a network namespace of its own that sees another namespace's /sys (unshare -n
// keeps the host's): sysfs and netlink disagree, and the query says so rather than describe
// interfaces the namespace does not have.
TEST_F(NetworkView, DisagreeingViewsFailTheQuery)
{
    struct Case {
        const char* what;
        void (*change)();
    };
    const Case cases[] = {
        {"an interface under another index", [] { dump_index["eth0"] = 7; }},
        {"the namespace has only its loopback", [] { dump_hidden = {"eth0"}; }},
        {"an interface that /sys does not show", [] { dump_extra = {"veth0"}; }},
        {"every dump interrupted by a change", [] { dumps_changed = 100; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        c.change();
        const Listed listed = from_dump("vm");
        EXPECT_EQ(listed.result, LINUX_ERROR_INTERFACES_DIFFER);
        EXPECT_LE(dumps_taken, ADAPTER_READING_TRIES);
    }
    char* text = platform_error_text(LINUX_ERROR_INTERFACES_DIFFER);
    ASSERT_NE(text, nullptr);
    EXPECT_NE(std::strstr(text, "namespace"), nullptr) << text;
    platform_free_error_text(text);

    // One interrupted dump is taken again.
    SetUp();
    dumps_changed = 1;
    EXPECT_EQ(from_dump("vm").adapters, std::vector<std::string>{"eth0 6 52 54 00 12 34 56"});
}

// What sysfs told of an interface's device is kept while the kernel shows the same interface in
// the same namespace through the same /sys: a second reading of this machine asks the kernel
// again, lists /sys/class/net, and reads no interface's file.
std::vector<std::string> reads_seen;

int note_read(const char* what)
{
    reads_seen.emplace_back(what);
    return 0;
}

TEST(KeptDeviceFacts, SecondReadingReadsNoInterfacesFiles)
{
    linux_set_sysfs_root(nullptr);
    linux_set_fault_hook(note_read);
    reads_seen.clear();
    const Listed first = list_adapters();
    const std::vector<std::string> first_reads = reads_seen;
    reads_seen.clear();
    platform_begin_reading();
    const Listed second = list_adapters();
    linux_set_fault_hook(nullptr);
    if (std::find(first_reads.begin(), first_reads.end(), "netlink receive") == first_reads.end()) {
        GTEST_SKIP() << "netlink is refused here: the interfaces come from /sys/class/net at each reading";
    }
    EXPECT_EQ(second.result, first.result);
    EXPECT_EQ(second.adapters, first.adapters);
    // The dump, and the listing of /sys/class/net that tells whether the dump was whole.
    for (const std::string& read : reads_seen) {
        EXPECT_TRUE(read.rfind("netlink ", 0) == 0 || read == "/sys/class/net" || read == "readdir") << read;
    }
    EXPECT_FALSE(reads_seen.empty());
}

// Copies fixture trees into a new folder of their own, for a test that changes them; the
// folder, or an empty path where none could be made.
fs::path copy_fixtures(std::initializer_list<const char*> fixtures)
{
    char folder[] = "/tmp/tarnquist-tree.XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        return {};
    }
    for (const char* fixture : fixtures) {
        fs::copy(fixture_root(fixture), fs::path(folder) / fixture, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
    return folder;
}

// ---- What is kept from one reading to the next, on a tree as on "/sys" ----

class KeptView : public NetworkView {
protected:
    void SetUp() override
    {
        NetworkView::SetUp();
        tree = copy_fixtures({"laptop", "vm"});
        ASSERT_FALSE(tree.empty());
    }
    void TearDown() override
    {
        NetworkView::TearDown();
        fs::remove_all(tree);
    }
    // The copied fixture, read through the scripted kernel in one namespace, so that what the
    // query learns is kept between readings; each call is a new reading.
    void use(const char* fixture, bool with_fetcher, bool with_refresher = false)
    {
        linux_set_sysfs_root((tree / fixture).c_str());
        linux_set_link_lister(tree_lister);
        linux_set_link_fetcher(with_fetcher ? tree_fetcher : nullptr);
        linux_set_link_refresher(with_refresher ? tree_refresher : nullptr);
        linux_set_link_namespace(with_refresher ? current_namespace : one_namespace);
    }
    Listed reading()
    {
        platform_begin_reading();
        return list_adapters();
    }
    fs::path tree;
};

// The kernel leaves an interface out of a dump when its message outgrows the dump's datagrams,
// and ends the dump as usual: the listing of /sys/class/net shows the gap, at every reading, and
// the interface is asked for by its index. Where it cannot be, the reading is an error, never a
// machine without that adapter.
TEST_F(KeptView, DumpThatLeavesAnInterfaceOutIsCompletedByItsIndex)
{
    for (const bool with_fetcher : {true, false}) {
        SCOPED_TRACE(with_fetcher ? "asked by index" : "no request by index");
        NetworkView::SetUp();
        use("laptop", with_fetcher);
        const Listed whole = reading();
        ASSERT_EQ(whole.result, ADAPTER_QUERY_OK);
        ASSERT_EQ(whole.adapters.size(), 5U);
        EXPECT_TRUE(fetched.empty());
        // At a later reading, in the view already agreed, and at a first one.
        for (const bool first : {false, true}) {
            SCOPED_TRACE(first ? "first reading" : "later reading");
            if (first) {
                use("laptop", with_fetcher);
            }
            dump_left_out = {"wlp2s0"};
            dumps_taken = 0;
            const Listed listed = reading();
            dump_left_out.clear();
            if (with_fetcher) {
                EXPECT_EQ(listed.result, ADAPTER_QUERY_OK);
                EXPECT_EQ(listed.adapters, whole.adapters);
                EXPECT_EQ(fetched.size(), 1U);
            } else {
                EXPECT_EQ(listed.result, LINUX_ERROR_INTERFACES_DIFFER);
                EXPECT_EQ(dumps_taken, ADAPTER_READING_TRIES);
            }
            fetched.clear();
        }
    }
}

// The interface of another device under a departed one's name and index (an interface moved in
// from another namespace keeps its index) does not inherit its facts: a software interface is no
// adapter for having taken an adapter's place, and an adapter is not left out for having taken a
// software interface's. The kernel's parent device proves the device the same, or, where the
// kernel names none (before 5.17), the `device` link.
TEST_F(KeptView, KeptFactsBelongToOneDevice)
{
    for (const bool told : {true, false}) {
        SCOPED_TRACE(told ? "the kernel names the parent" : "a kernel before 5.17");
        NetworkView::SetUp();
        dump_tells_parents = told;
        use("vm", false);
        const fs::path device = fs::canonical(tree / "vm/class/net/eth0") / "device";
        const fs::path target = fs::read_symlink(device);
        const Listed adapter = reading();
        ASSERT_EQ(adapter.adapters, std::vector<std::string>{"eth0 6 52 54 00 12 34 56"});
        // A software interface, without a device, now eth0 with the same index and address.
        fs::remove(device);
        EXPECT_EQ(reading().result, ADAPTER_QUERY_NO_DATA);
        // And an adapter again in its place.
        fs::create_symlink(target, device);
        EXPECT_EQ(reading().adapters, adapter.adapters);
    }
}

// While sysfs lists exactly the interfaces kept, each entry under its name with its inode, a
// reading in the same namespace takes no dump: it asks the kernel for the kept adapters alone, by
// their indexes, for their addresses. Anything else of the namespace or its interfaces, and the
// reading takes the dump and gives what the dump gives.
TEST_F(KeptView, KeptInterfacesAreAskedForByIndexWhileSysfsListsThemAlone)
{
    use("laptop", true, true);
    current_namespace_number = 1;
    const fs::path net = tree / "laptop/class/net";
    const Listed whole = reading();
    ASSERT_EQ(whole.result, ADAPTER_QUERY_OK);
    ASSERT_EQ(whole.adapters.size(), 5U);
    EXPECT_EQ(refresh_calls, 0);
    const auto step = [this](const char* what, bool kept) {
        SCOPED_TRACE(what);
        dumps_taken = 0;
        refresh_calls = 0;
        refreshed.clear();
        const Listed listed = reading();
        EXPECT_EQ(dumps_taken > 0, !kept);
        if (kept) {
            // The adapters' indexes alone, in one request: the software interfaces (lo, docker0,
            // the veths) are not asked for.
            EXPECT_EQ(refresh_calls, 1);
            EXPECT_EQ(refreshed.size(), 5U);
        }
        return listed;
    };
    EXPECT_EQ(step("the same interfaces", true).adapters, whole.adapters);
    // An address changed is read anew.
    const fs::path address = fs::canonical(net / "usb0") / "address";
    const std::string usb_address = read_text(address);
    std::ofstream(address) << "02:00:00:00:00:99\n";
    Listed changed = step("another address", true);
    ASSERT_EQ(changed.result, ADAPTER_QUERY_OK);
    EXPECT_NE(changed.adapters, whole.adapters);
    std::ofstream(address) << usb_address << "\n";
    EXPECT_EQ(step("the address back", true).adapters, whole.adapters);
    // Another namespace.
    current_namespace_number = 2;
    EXPECT_EQ(step("another namespace", false).adapters, whole.adapters);
    EXPECT_EQ(step("that one kept", true).adapters, whole.adapters);
    // An entry of another interface under the same name: sysfs makes a new one.
    const fs::path veth = net / "veth3c1e2a9";
    const fs::path veth_target = fs::read_symlink(veth);
    fs::create_symlink(veth_target, net / "replacement");
    fs::rename(net / "replacement", veth);
    EXPECT_EQ(step("an entry replaced", false).adapters, whole.adapters);
    EXPECT_EQ(step("kept again", true).adapters, whole.adapters);
    // A renamed interface.
    fs::rename(veth, net / "veth0");
    EXPECT_EQ(step("an interface renamed", false).adapters, whole.adapters);
    fs::rename(net / "veth0", veth);
    EXPECT_EQ(step("renamed back", false).adapters, whole.adapters);
    // One interface more, then one fewer.
    const fs::path other_veth = tree / "laptop/devices/virtual/net/veth1";
    fs::copy(fs::canonical(veth), other_veth);
    std::ofstream(other_veth / "ifindex") << "40\n";
    fs::create_symlink("../../devices/virtual/net/veth1", net / "veth1");
    EXPECT_EQ(step("an interface added", false).adapters, whole.adapters);
    EXPECT_EQ(step("kept with it", true).adapters, whole.adapters);
    fs::remove(net / "veth1");
    EXPECT_EQ(step("and removed", false).adapters, whole.adapters);
    fs::remove(veth);
    EXPECT_EQ(step("an interface removed", false).adapters, whole.adapters);
    fs::create_symlink(veth_target, veth);
    EXPECT_EQ(step("and back", false).adapters, whole.adapters);
    // The kernel's answer for a kept index is another interface, none, or on another device.
    dump_index["wlp2s0"] = 77;
    dump_index["docker0"] = 2;
    EXPECT_EQ(step("the index now another interface's", false).result, LINUX_ERROR_INTERFACES_DIFFER);
    dump_index.clear();
    EXPECT_EQ(step("the index its own again", false).adapters, whole.adapters);
    EXPECT_EQ(step("kept after it", true).adapters, whole.adapters);
    dump_index["wlp2s0"] = 77;
    EXPECT_EQ(step("no interface under the index", false).result, LINUX_ERROR_INTERFACES_DIFFER);
    dump_index.clear();
    EXPECT_EQ(step("that one back", false).adapters, whole.adapters);
    EXPECT_EQ(step("kept before the parent changes", true).adapters, whole.adapters);
    dump_parent["enp0s31f6"] = "0000:09:00.0";
    EXPECT_EQ(step("on another parent device", false).result, LINUX_ERROR_INTERFACES_DIFFER);
    dump_parent.clear();
    EXPECT_EQ(step("on its own again", false).adapters, whole.adapters);
    EXPECT_EQ(step("kept at last", true).adapters, whole.adapters);
}

// At the reading that learns an interface, sysfs must show the device the dump names under that
// name: a process in a namespace of its own that sees the host's /sys, where a software interface
// bears an adapter's name and index, is told the views differ.
TEST_F(NetworkView, DeviceOtherThanTheDumpsParentIsADifferentView)
{
    const struct {
        const char* what;
        const char* parent;
    } cases[] = {
        {"the dump names no parent", ""},
        {"the dump names another parent", "0000:09:00.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        dump_parent["wlp2s0"] = c.parent;
        EXPECT_EQ(from_dump("laptop").result, LINUX_ERROR_INTERFACES_DIFFER);
    }
    // Without parents at all (a kernel before 5.17) nothing names the device to compare with.
    SetUp();
    dump_tells_parents = false;
    EXPECT_EQ(from_dump("laptop").result, ADAPTER_QUERY_OK);
}

// ---- An interface renamed or removed while the interfaces are read ----

fs::path tree_copy;
std::string renamed_from;
std::string renamed_to;
int renames_left = 0;

// Renames the interface's entry the first time one of its files is read, renames_left times.
int rename_on_read(const char* what)
{
    const std::string path = what;
    if (renames_left > 0 && path.rfind(renamed_from + "/", 0) == 0) {
        --renames_left;
        fs::rename(tree_copy / "class/net" / renamed_from, tree_copy / "class/net" / renamed_to);
        std::swap(renamed_from, renamed_to);
    }
    return 0;
}

int remove_on_read(const char* what)
{
    const std::string path = what;
    if (renames_left > 0 && path.rfind(renamed_from + "/", 0) == 0) {
        --renames_left;
        fs::remove(tree_copy / "class/net" / renamed_from);
    }
    return 0;
}

class RenamedInterface : public NetworkView {
protected:
    void SetUp() override
    {
        NetworkView::SetUp();
        const fs::path folder = copy_fixtures({"laptop"});
        ASSERT_FALSE(folder.empty());
        tree_copy = folder / "laptop";
    }
    void TearDown() override
    {
        NetworkView::TearDown();
        fs::remove_all(tree_copy.parent_path());
    }
    Listed run(bool with_dump, LinuxFaultHook hook, int times)
    {
        linux_set_sysfs_root(tree_copy.c_str());
        if (with_dump) {
            linux_set_link_lister(tree_lister);
        }
        renamed_from = "wlp2s0";
        renamed_to = "wlp3s0";
        renames_left = times;
        linux_set_fault_hook(hook);
        return list_adapters();
    }
};

TEST_F(RenamedInterface, IsReadUnderItsNewName)
{
    for (const bool with_dump : {false, true}) {
        SCOPED_TRACE(with_dump ? "netlink and sysfs" : "sysfs alone");
        const Listed listed = run(with_dump, rename_on_read, 1);
        ASSERT_EQ(listed.result, ADAPTER_QUERY_OK);
        ASSERT_EQ(listed.adapters.size(), 5U);
        EXPECT_EQ(listed.adapters[0], "wlp3s0 71 da a1 19 5e 0c 77");
        fs::rename(tree_copy / "class/net/wlp3s0", tree_copy / "class/net/wlp2s0");
    }
}

TEST_F(RenamedInterface, RemovedIsLeftOutAndFlappingIsAnError)
{
    for (const bool with_dump : {false, true}) {
        SCOPED_TRACE(with_dump ? "netlink and sysfs" : "sysfs alone");
        Listed listed = run(with_dump, rename_on_read, 1000);
        EXPECT_EQ(listed.result, LINUX_ERROR_INTERFACES_DIFFER);
        if (renamed_from != "wlp2s0") {
            fs::rename(tree_copy / "class/net" / renamed_from, tree_copy / "class/net/wlp2s0");
        }
    }
    // Removed for good: the next listing no longer has it, and that is the machine now.
    const fs::path link = tree_copy / "class/net/wlp2s0";
    const fs::path target = fs::read_symlink(link);
    for (const bool with_dump : {false, true}) {
        SCOPED_TRACE(with_dump ? "netlink and sysfs" : "sysfs alone");
        const Listed listed = run(with_dump, remove_on_read, 1);
        ASSERT_EQ(listed.result, ADAPTER_QUERY_OK);
        EXPECT_EQ(listed.adapters.size(), 4U);
        fs::create_symlink(target, link);
    }
}

// ---- The dump's messages ----

// Appends a netlink attribute to message.
void add_attribute(std::vector<std::uint8_t>* message, unsigned short type, const void* data, std::size_t size)
{
    const rtattr header{static_cast<unsigned short>(RTA_LENGTH(size)), type};
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&header);
    message->insert(message->end(), bytes, bytes + sizeof header);
    const auto* value = static_cast<const std::uint8_t*>(data);
    message->insert(message->end(), value, value + size);
    message->resize((message->size() + 3) & ~std::size_t{3});
}

// A whole message: header, body, its length written in.
std::vector<std::uint8_t> message(std::uint16_t type, std::uint32_t sequence, const std::vector<std::uint8_t>& body)
{
    nlmsghdr header{};
    header.nlmsg_len = static_cast<std::uint32_t>(NLMSG_HDRLEN + body.size());
    header.nlmsg_type = type;
    header.nlmsg_flags = NLM_F_MULTI;
    header.nlmsg_seq = sequence;
    std::vector<std::uint8_t> bytes(NLMSG_HDRLEN);
    std::memcpy(bytes.data(), &header, sizeof header);
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

std::vector<std::uint8_t> link_body(int index, const char* name, const std::vector<std::uint8_t>& address,
                                    const std::vector<std::uint8_t>& permanent, const char* parent = nullptr,
                                    const char* bus = nullptr)
{
    ifinfomsg info{};
    info.ifi_index = index;
    info.ifi_type = 1;
    std::vector<std::uint8_t> body(sizeof info);
    std::memcpy(body.data(), &info, sizeof info);
    const std::uint32_t mtu = 1500;
    add_attribute(&body, IFLA_MTU, &mtu, sizeof mtu);
    add_attribute(&body, IFLA_IFNAME, name, std::strlen(name) + 1);
    add_attribute(&body, IFLA_ADDRESS, address.data(), address.size());
    if (!permanent.empty()) {
        add_attribute(&body, IFLA_PERM_ADDRESS, permanent.data(), permanent.size());
    }
    if (parent != nullptr) {
        add_attribute(&body, IFLA_PARENT_DEV_NAME, parent, std::strlen(parent) + 1);
        add_attribute(&body, IFLA_PARENT_DEV_BUS_NAME, bus, std::strlen(bus) + 1);
    }
    return body;
}

TEST(LinkMessages, ParsesNamesAddressesAndTheEnd)
{
    std::vector<std::uint8_t> datagram =
        message(RTM_NEWLINK, 1, link_body(2, "eth0", {2, 0, 0, 0, 0, 1}, {0, 0x1b, 0x21, 1, 2, 3}, "0000:00:1f.6", "pci"));
    const std::vector<std::uint8_t> foreign = message(RTM_NEWLINK, 9, link_body(5, "other", {1}, {}));
    datagram.insert(datagram.end(), foreign.begin(), foreign.end());
    const std::vector<std::uint8_t> second = message(RTM_NEWLINK, 1, link_body(3, "wlan0", {0xda, 0xa1, 0x19, 0x5e, 0x0c, 0x77}, {}));
    datagram.insert(datagram.end(), second.begin(), second.end());

    LinuxLink links[4] = {};
    std::size_t count = 0;
    ASSERT_EQ(linux_parse_link_messages(datagram.data(), datagram.size(), 1, links, 4, &count), LINUX_READ_ABSENT);
    ASSERT_EQ(count, 2U);
    EXPECT_STREQ(links[0].name, "eth0");
    EXPECT_EQ(links[0].ifindex, 2);
    EXPECT_EQ(hex_text(links[0].address, links[0].address_length), "02 00 00 00 00 01");
    EXPECT_EQ(hex_text(links[0].permanent, links[0].permanent_length), "00 1b 21 01 02 03");
    EXPECT_STREQ(links[0].parent, "0000:00:1f.6");
    EXPECT_EQ(links[0].parent_length, 12U);
    EXPECT_STREQ(links[0].parent_bus, "pci");
    EXPECT_STREQ(links[1].name, "wlan0");
    EXPECT_EQ(links[1].permanent_length, 0U);
    EXPECT_EQ(links[1].parent_length, 0U);


    const std::uint32_t zero = 0;
    const std::vector<std::uint8_t> done = message(NLMSG_DONE, 1, std::vector<std::uint8_t>(sizeof zero));
    EXPECT_EQ(linux_parse_link_messages(done.data(), done.size(), 1, links, 4, &count), LINUX_READ_DONE);
    EXPECT_EQ(count, 2U);

    // More interfaces than room: counted, not written.
    count = 0;
    ASSERT_EQ(linux_parse_link_messages(datagram.data(), datagram.size(), 1, links, 1, &count), LINUX_READ_ABSENT);
    EXPECT_EQ(count, 2U);
    // A parent device's name longer than is kept: its start, and its whole length.
    const std::string long_name(100, 'p');
    const std::vector<std::uint8_t> long_parent = message(RTM_NEWLINK, 1, link_body(4, "usb0", {1}, {}, long_name.c_str(), "usb"));
    count = 0;
    ASSERT_EQ(linux_parse_link_messages(long_parent.data(), long_parent.size(), 1, links, 4, &count), LINUX_READ_ABSENT);
    EXPECT_EQ(links[0].parent_length, 100U);
    EXPECT_EQ(std::string(links[0].parent), long_name.substr(0, LINK_PARENT_SIZE - 1));
}

TEST(LinkMessages, ErrorsAndDamageFail)
{
    LinuxLink links[2] = {};
    std::size_t count = 0;
    nlmsgerr error{};
    error.error = -EPERM;
    std::vector<std::uint8_t> body(sizeof error);
    std::memcpy(body.data(), &error, sizeof error);
    std::vector<std::uint8_t> bytes = message(NLMSG_ERROR, 1, body);
    EXPECT_EQ(linux_parse_link_messages(bytes.data(), bytes.size(), 1, links, 2, &count), LINUX_READ_FAILED);
    EXPECT_EQ(linux_read_error(), EPERM);

    // An attribute longer than its message, a message longer than the datagram, a name
    // without its terminator.
    bytes = message(RTM_NEWLINK, 1, link_body(2, "eth0", {2, 0, 0, 0, 0, 1}, {}));
    std::vector<std::uint8_t> long_attribute = bytes;
    long_attribute[NLMSG_HDRLEN + sizeof(ifinfomsg)] = 0xF0;
    std::vector<std::uint8_t> cut = bytes;
    cut.resize(cut.size() - 4);
    std::vector<std::uint8_t> unterminated = message(RTM_NEWLINK, 1, link_body(2, "", {1}, {}));
    unterminated[NLMSG_HDRLEN + sizeof(ifinfomsg) + 8 + 4] = 'x';
    for (const auto& damaged : {long_attribute, cut, unterminated}) {
        count = 0;
        EXPECT_EQ(linux_parse_link_messages(damaged.data(), damaged.size(), 1, links, 2, &count), LINUX_READ_FAILED);
        EXPECT_EQ(linux_read_error(), EBADMSG);
    }

    // A dump that the kernel marks as interrupted by a change is to be taken again.
    bytes = message(RTM_NEWLINK, 1, link_body(2, "eth0", {2, 0, 0, 0, 0, 1}, {}));
    nlmsghdr header{};
    std::memcpy(&header, bytes.data(), sizeof header);
    header.nlmsg_flags |= NLM_F_DUMP_INTR;
    std::memcpy(bytes.data(), &header, sizeof header);
    EXPECT_EQ(linux_parse_link_messages(bytes.data(), bytes.size(), 1, links, 2, &count), LINUX_LINKS_CHANGED);
}

}  // namespace
