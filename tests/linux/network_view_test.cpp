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
int dumps_changed = 0;                                     // dumps still to mark as interrupted
int dumps_taken = 0;

LinuxLink make_link(const std::string& name, long index, unsigned type)
{
    LinuxLink link{};
    std::snprintf(link.name, sizeof link.name, "%s", name.c_str());
    link.ifindex = index;
    link.type = type;
    link.has_address = true;
    return link;
}

int tree_lister(LinuxLink* links, std::size_t capacity, std::size_t* count)
{
    ++dumps_taken;
    if (dumps_changed > 0) {
        --dumps_changed;
        return LINUX_LINKS_CHANGED;
    }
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
        found.push_back(link);
    }
    for (const std::string& name : dump_extra) {
        found.push_back(make_link(name, 90, 1));
    }
    *count = found.size();
    for (std::size_t i = 0; i < found.size() && i < capacity; ++i) {
        links[i] = found[i];
    }
    return LINUX_READ_DONE;
}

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
        dumps_changed = 0;
        dumps_taken = 0;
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
// again, and reads no file of /sys/class/net.
std::vector<std::string> reads_seen;

int note_read(const char* what)
{
    reads_seen.emplace_back(what);
    return 0;
}

TEST(KeptDeviceFacts, SecondReadingOnlyAsksTheKernel)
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
    for (const std::string& read : reads_seen) {
        EXPECT_EQ(read.rfind("netlink ", 0), 0U) << read;
    }
    EXPECT_FALSE(reads_seen.empty());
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
        char folder[] = "/tmp/tarnquist-rename.XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        tree_copy = fs::path(folder) / "laptop";
        fs::copy(fixture_root("laptop"), tree_copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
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
