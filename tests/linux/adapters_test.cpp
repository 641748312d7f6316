// The adapter query over fixture trees: which interfaces are adapters, their order, type,
// address and description, and the block protocol.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "sysfs_fixture.h"

namespace {

struct Adapter {
    std::string address;  // the first min(length, 8) bytes, as hex
    std::uint32_t length;
    std::uint32_t type;
    std::string description;
};

bool operator==(const Adapter& a, const Adapter& b)
{
    return a.address == b.address && a.length == b.length && a.type == b.type &&
           a.description == b.description;
}

void PrintTo(const Adapter& a, std::ostream* out)
{
    *out << "{[" << a.address << "] len " << a.length << " type " << a.type << " \"" << a.description
         << "\"}";
}

std::string narrow(const wchar_t* text)
{
    std::string result;
    for (; *text != L'\0'; ++text) {
        result += *text < 0x80 ? static_cast<char>(*text) : '?';
    }
    return result;
}

// Walks the records of a successful query, checking that each lies inside the block and is
// aligned for its pointers.
std::vector<Adapter> read_records(const void* block, std::size_t size)
{
    std::vector<Adapter> adapters;
    const auto* begin = static_cast<const unsigned char*>(block);
    const auto inside = [&](const void* p) {
        const auto* at = static_cast<const unsigned char*>(p);
        return at >= begin && at < begin + size;
    };
    for (const void* record = platform_first_adapter(block); record != nullptr;) {
        EXPECT_TRUE(inside(record));
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(record) % alignof(void*), 0u);
        AdapterView view{};
        platform_read_adapter(record, &view);
        EXPECT_TRUE(inside(view.address) && inside(view.address + 7));
        EXPECT_TRUE(inside(view.description));
        const std::uint32_t kept = view.address_length < 8 ? view.address_length : 8;
        adapters.push_back({hex_text(view.address, kept), view.address_length, view.type,
                            narrow(view.description)});
        record = view.next;
    }
    return adapters;
}

// The query as the common code runs it: a first block, then the size written back.
std::uint32_t query_all(std::vector<Adapter>* adapters)
{
    std::uint32_t size = 64;
    for (int attempt = 0; attempt < 4; ++attempt) {
        void* block = platform_heap_alloc(size);
        const std::uint32_t result = platform_query_adapters(block, &size);
        if (result == ADAPTER_QUERY_OK) {
            *adapters = read_records(block, size);
        }
        platform_heap_free(block);
        if (result != ADAPTER_QUERY_BUFFER_OVERFLOW) {
            return result;
        }
    }
    return ADAPTER_QUERY_BUFFER_OVERFLOW;
}

class AdapterQuery : public SysfsTest {};

struct ListCase {
    const char* fixture;
    std::vector<Adapter> expected;
};

TEST_F(AdapterQuery, ListsDeviceBackedInterfacesByIndex)
{
    const ListCase cases[] = {
        // Order by ifindex, not by name; lo, docker0 and the veth are not adapters. The wireless
        // cards are told by their phy80211 link (PCI) and their wireless folder (USB). Without a
        // permanent address reader the current address is taken, randomised or not.
        {"laptop",
         {{"da a1 19 5e 0c 77", 6, ADAPTER_TYPE_WIRELESS, "iwlwifi pci 8086:2723"},
          {"8c 16 45 5a 0e 21", 6, ADAPTER_TYPE_ETHERNET, "e1000e pci 8086:15bb"},
          {"26 0e 6c d3 41 f2", 6, ADAPTER_TYPE_ETHERNET,
           "rndis_host usb 0525:a4a2 Linux 6.1.0 with musb-hdrc RNDIS/Ethernet Gadget"},
          {"5c f3 70 8b 12 e4", 6, ADAPTER_TYPE_ETHERNET, "bluetooth"},
          {"00 e0 4c 3a 5b 6c", 6, ADAPTER_TYPE_WIRELESS, "r8188eu usb 0bda:8179 Realtek 802.11n NIC"}}},
        // The InfiniBand port keeps its real length of 20 and its first eight bytes, and is of
        // another type; the bridge and the tunnel are not adapters.
        {"desktop",
         {{"30 9c 23 0a bc de", 6, ADAPTER_TYPE_ETHERNET, "r8169 pci 10ec:8168"},
          {"00 00 10 87 fe 80 00 00", 20, 1, "mlx5_core pci 15b3:1017"}}},
        {"vm", {{"52 54 00 12 34 56", 6, ADAPTER_TYPE_ETHERNET, "virtio_net virtio 1af4:0001"}}},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.fixture);
        use_fixture(c.fixture);
        std::vector<Adapter> adapters;
        ASSERT_EQ(query_all(&adapters), ADAPTER_QUERY_OK);
        EXPECT_EQ(adapters, c.expected);
    }
}

TEST_F(AdapterQuery, DescriptionsCarryTheExcludingKeywords)
{
    use_fixture("laptop");
    std::vector<Adapter> adapters;
    ASSERT_EQ(query_all(&adapters), ADAPTER_QUERY_OK);
    ASSERT_EQ(adapters.size(), 5u);
    // Found case-insensitively by the common code; here only the words must be present.
    EXPECT_NE(adapters[2].description.find("rndis"), std::string::npos) << adapters[2].description;
    EXPECT_NE(adapters[3].description.find("bluetooth"), std::string::npos) << adapters[3].description;
    for (const Adapter& adapter : adapters) {
        for (const char c : adapter.description) {
            EXPECT_TRUE(c >= 0x20 && c < 0x7F) << adapter.description;
        }
    }
}

TEST_F(AdapterQuery, NoDeviceBackedInterfaceIsNoData)
{
    use_fixture("container");
    std::uint32_t size = 15000;
    void* block = platform_heap_alloc(size);
    EXPECT_EQ(platform_query_adapters(block, &size), ADAPTER_QUERY_NO_DATA);
    EXPECT_EQ(size, 15000u);
    platform_heap_free(block);
}

TEST_F(AdapterQuery, MissingInterfaceListIsAnErrorWithAText)
{
    for (const char* fixture : {"noserial", "no-such-tree"}) {
        SCOPED_TRACE(fixture);
        use_fixture(fixture);
        std::uint32_t size = 15000;
        void* block = platform_heap_alloc(size);
        const std::uint32_t result = platform_query_adapters(block, &size);
        platform_heap_free(block);
        EXPECT_NE(result, ADAPTER_QUERY_OK);
        EXPECT_NE(result, ADAPTER_QUERY_BUFFER_OVERFLOW);
        EXPECT_NE(result, ADAPTER_QUERY_NO_DATA);
        char* text = platform_error_text(result);
        ASSERT_NE(text, nullptr) << result;
        EXPECT_GT(std::strlen(text), 0u);
        platform_free_error_text(text);
    }
}

TEST_F(AdapterQuery, TooSmallBlockGivesTheSizeThatWorks)
{
    use_fixture("laptop");
    std::uint32_t needed = 0;
    EXPECT_EQ(platform_query_adapters(nullptr, &needed), ADAPTER_QUERY_BUFFER_OVERFLOW);
    ASSERT_GT(needed, 0u);

    std::uint32_t size = needed - 1;
    void* small = platform_heap_alloc(size);
    EXPECT_EQ(platform_query_adapters(small, &size), ADAPTER_QUERY_BUFFER_OVERFLOW);
    EXPECT_EQ(size, needed);
    platform_heap_free(small);

    // The exact size written back is enough for a block from the heap.
    void* block = platform_heap_alloc(size);
    std::memset(block, 0xA5, size);
    ASSERT_EQ(platform_query_adapters(block, &size), ADAPTER_QUERY_OK);
    EXPECT_EQ(read_records(block, size).size(), 5u);
    platform_heap_free(block);
}

TEST_F(AdapterQuery, MisalignedBlockStillHoldsAlignedRecords)
{
    use_fixture("laptop");
    constexpr std::size_t OFFSET = 3;
    std::uint32_t size = 8;
    auto* storage = static_cast<unsigned char*>(std::malloc(size + OFFSET));
    EXPECT_EQ(platform_query_adapters(storage + OFFSET, &size), ADAPTER_QUERY_BUFFER_OVERFLOW);
    std::free(storage);

    storage = static_cast<unsigned char*>(std::malloc(size + OFFSET));
    ASSERT_EQ(platform_query_adapters(storage + OFFSET, &size), ADAPTER_QUERY_OK);
    const std::vector<Adapter> adapters = read_records(storage + OFFSET, size);
    std::free(storage);
    ASSERT_EQ(adapters.size(), 5u);
    EXPECT_EQ(adapters[4].description, "r8188eu usb 0bda:8179 Realtek 802.11n NIC");
}

// A scripted permanent address for eth0 of the vm tree (current address 52:54:00:12:34:56).
std::uint8_t scripted_address[8];
std::uint32_t scripted_length;
std::string asked_for;

int scripted_reader(const char* name, std::uint8_t* address, std::uint32_t capacity, std::uint32_t* length)
{
    asked_for = name;
    std::memcpy(address, scripted_address, capacity < 8 ? capacity : 8);
    *length = scripted_length;
    return scripted_length != 0 ? LINUX_READ_DONE : LINUX_READ_ABSENT;
}

TEST_F(AdapterQuery, PermanentAddressWinsWhenReported)
{
    struct Case {
        const char* what;
        std::uint8_t permanent[8];
        std::uint32_t length;
        const char* expected;
    };
    const Case cases[] = {
        {"reported", {0x52, 0x54, 0x00, 0xaa, 0xbb, 0xcc}, 6, "52 54 00 aa bb cc"},
        {"all zero bytes", {0, 0, 0, 0, 0, 0}, 6, "52 54 00 12 34 56"},
        {"length 0", {0x52, 0x54, 0x00, 0xaa, 0xbb, 0xcc}, 0, "52 54 00 12 34 56"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        use_fixture("vm");
        std::memcpy(scripted_address, c.permanent, sizeof scripted_address);
        scripted_length = c.length;
        asked_for.clear();
        linux_set_permanent_address_reader(scripted_reader);
        std::vector<Adapter> adapters;
        ASSERT_EQ(query_all(&adapters), ADAPTER_QUERY_OK);
        ASSERT_EQ(adapters.size(), 1u);
        EXPECT_EQ(asked_for, "eth0");
        EXPECT_EQ(adapters[0].address, c.expected);
        EXPECT_EQ(adapters[0].length, 6u);
    }
}

TEST_F(AdapterQuery, OnlyTheRealTreeAsksTheKernel)
{
    use_fixture("vm");
    EXPECT_EQ(linux_permanent_address_reader(), nullptr);
    linux_set_sysfs_root(nullptr);
    EXPECT_STREQ(linux_sysfs_root(), "/sys");
    EXPECT_EQ(linux_permanent_address_reader(), &linux_ethtool_permanent_address);
}

// This machine: no expected values, only that the real tree and the kernel's permanent
// addresses give a well-formed answer.
TEST_F(AdapterQuery, RealMachineAnswersWellFormed)
{
    std::vector<Adapter> adapters;
    const std::uint32_t result = query_all(&adapters);
    ASSERT_TRUE(result == ADAPTER_QUERY_OK || result == ADAPTER_QUERY_NO_DATA) << result;
    if (result == ADAPTER_QUERY_OK) {
        EXPECT_FALSE(adapters.empty());
    }
    for (const Adapter& adapter : adapters) {
        EXPECT_TRUE(adapter.type == ADAPTER_TYPE_ETHERNET || adapter.type == ADAPTER_TYPE_WIRELESS ||
                    adapter.type == 1)
            << adapter.type;
    }
}

// A process that computes the identifier again (a licence check in a long-running program) must
// see an adapter that went away since: the listing kept for one reading is not kept for the next.
TEST_F(AdapterQuery, NewReadingSeesTheMachineAsItIsNow)
{
    char folder[] = "/tmp/tarnquist-sysfs.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string copy = std::string(folder) + "/laptop";
    ASSERT_EQ(std::system(("cp -a '" + fixture_root("laptop") + "' '" + copy + "'").c_str()), 0);
    linux_set_sysfs_root(copy.c_str());

    std::vector<Adapter> before;
    ASSERT_EQ(query_all(&before), ADAPTER_QUERY_OK);
    ASSERT_GE(before.size(), 2U);
    ASSERT_EQ(std::system(("rm '" + copy + "/class/net/enp0s31f6'").c_str()), 0);

    std::vector<Adapter> same_reading;
    ASSERT_EQ(query_all(&same_reading), ADAPTER_QUERY_OK);
    EXPECT_EQ(same_reading, before);  // one reading answers all its queries alike

    platform_begin_reading();
    std::vector<Adapter> after;
    ASSERT_EQ(query_all(&after), ADAPTER_QUERY_OK);
    EXPECT_EQ(after.size(), before.size() - 1);

    linux_set_sysfs_root(nullptr);
    std::system(("rm -rf '" + std::string(folder) + "'").c_str());
}

}  // namespace
