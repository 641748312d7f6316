// The disk choice and the storage answer over fixture trees.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/platform.h"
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
        {"no-such-tree", 0, Outcome::NoDisk, ""},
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
