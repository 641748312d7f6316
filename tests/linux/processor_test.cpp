// The aarch64 processor's Main ID Register as the kernel publishes it in sysfs, read from fixture
// trees. The reading is plain text work, so it is tested on every architecture; the aarch64
// layer's use of it, and of the emulated read, is tested under linux/aarch64/.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "linux_processor.h"
#include "sysfs_fixture.h"

namespace {

class MainId : public SysfsTest {
protected:
    void TearDown() override
    {
        linux_set_fault_hook(nullptr);
        SysfsTest::TearDown();
    }
};

// Values of real cores: a Raspberry Pi 4's Cortex-A72 r0p3 and a cloud instance's Neoverse-N1
// r3p1, as the kernel writes them ("0x%016llx"). The kernel writes an empty file when it has no
// valid value; any other text is not the kernel's and fails rather than give some number.
TEST_F(MainId, ReadsTheKernelsTextAndRefusesAnyOther)
{
    const struct {
        const char* tree;
        int outcome;
        std::uint32_t value;
        int error;
    } cases[] = {
        {"raspberry-pi-4", LINUX_READ_DONE, 0x410FD083U, 0},
        {"arm-cloud-vm", LINUX_READ_DONE, 0x413FD0C1U, 0},
        {"desktop", LINUX_READ_ABSENT, 0, 0},
        {"midr/empty", LINUX_READ_ABSENT, 0, 0},
        {"midr/no-prefix", LINUX_READ_FAILED, 0, EINVAL},
        {"midr/prefix-alone", LINUX_READ_FAILED, 0, EINVAL},
        {"midr/not-hex", LINUX_READ_FAILED, 0, EINVAL},
        {"midr/seventeen-digits", LINUX_READ_FAILED, 0, EINVAL},
        {"midr/upper-bits", LINUX_READ_FAILED, 0, EINVAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tree);
        use_fixture(c.tree);
        std::uint32_t value = 0xDEADBEEFU;
        ASSERT_EQ(linux_read_main_id(&value), c.outcome);
        if (c.outcome == LINUX_READ_DONE) {
            EXPECT_EQ(value, c.value) << std::hex << value;
        } else {
            EXPECT_EQ(value, 0xDEADBEEFU) << "left alone";
        }
        if (c.outcome == LINUX_READ_FAILED) {
            EXPECT_EQ(linux_read_error(), c.error);
        }
    }
}

// A file that is there but cannot be read is a failure with the system's error, never taken
// for a missing file (which would send the layer to another source of the value).
TEST_F(MainId, AFileThatCannotBeReadFailsWithItsError)
{
    static const char* failing;
    static int error;
    const struct {
        const char* what;
        int error;
    } cases[] = {{"midr_el1", EACCES}, {"read", EIO}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        use_fixture("raspberry-pi-4");
        failing = c.what;
        error = c.error;
        linux_set_fault_hook([](const char* what) { return std::strstr(what, failing) != nullptr ? error : 0; });
        std::uint32_t value = 0;
        EXPECT_EQ(linux_read_main_id(&value), LINUX_READ_FAILED);
        EXPECT_EQ(linux_read_error(), c.error);
        linux_set_fault_hook(nullptr);
    }
}

}  // namespace
