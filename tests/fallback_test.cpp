// The line where a source is missing: the random group that takes the adapter digest's place,
// the host's line in adapter mode, the failure line, and the runs that fail outright, byte-exact.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "fake_platform.h"
#include "golden_lines.h"
#include "machines.h"
#include "program_run.h"
#include "tarnquist/tarnquist.h"

namespace {

// Host mode without an adapter digest: a random group takes the first place.
TEST(Fallback, RandomGroupWhenNoAdapterDigest)
{
    struct Case {
        std::vector<std::uint32_t> values;
        const char* group;
    } cases[] = {
        {{412, 7, 9998 + 9999, 1230}, "0412-0007-9998-1230"},
        {{9999, 19998, 0xFFFFFFFF, 9998}, "0000-0000-6834-9998"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        load_no_adapters();
        fake_platform().random_values = c.values;
        const ProgramRun run = run_program({"tarnquist"});
        ASSERT_EQ(run.out.rfind(std::string("ComputerID: ") + c.group + "-", 0), 0U) << run.out;
        EXPECT_NE(run.out.find("-MDBj-"), std::string::npos) << run.out;
        EXPECT_EQ(fake_platform().random_draws, 4);
        EXPECT_EQ(run.status, 0);
    }
}

// Without random values there is no random group: a group of zeros would pass for one. The run
// fails as it does without a source, says why at level 1, and the library says the same.
TEST(Fallback, NoRandomGroupWithoutRandomValues)
{
    load_no_adapters();
    fake_platform().random_fails = true;
    fake_platform().random_error = 38;
    fake_platform().error_texts[38] = "Function not implemented";
    const ProgramRun quiet = run_program({"tarnquist"});
    EXPECT_EQ(quiet.out, FAILURE_LINE);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(fake_platform().disk_opens, 0);  // nothing else is read for a line that cannot form

    const ProgramRun shown = run_program({"tarnquist"}, "1");
    EXPECT_EQ(shown.out, FAILURE_LINE);
    EXPECT_NE(shown.err.find("The system's random generator failed with error 38\n\tError: Function not implemented\n"),
              std::string::npos)
        << shown.err;

    char buffer[64] = "unchanged";
    std::size_t size = sizeof buffer;
    tarnquist_report report{};
    report.size = sizeof report;
    EXPECT_EQ(tarnquist_computer_id(TARNQUIST_HOST, buffer, &size, &report), TARNQUIST_E_UNAVAILABLE);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(report.first_part, TARNQUIST_PART_RANDOM);
    EXPECT_EQ(report.flags, 0U);
    EXPECT_EQ(report.adapters.available, 0);
}

TEST(Fallback, AdapterModeWithoutAdapterDigestRequestsNothingElse)
{
    load_no_adapters();
    const ProgramRun run = run_program({"tarnquist", "-m"});
    EXPECT_EQ(run.out, FAILURE_LINE);
    EXPECT_EQ(run.status, 0);
    // Only the adapter list was built: one query, no filtered list, no disk.
    EXPECT_EQ(fake_platform().adapter_queries, 1);
    EXPECT_EQ(fake_platform().disk_opens, 0);
    EXPECT_EQ(fake_platform().random_draws, 0);
}

TEST(Fallback, AdapterModeWithoutFilteredDigestUsesTheHost)
{
    // The only adapter is a VPN: the adapter list takes it, the filtered list does not.
    load_machine("alice", 0x000906EA, {{6, "00:1a:2b:3c:4d:5e", L"Contoso VPN Adapter"}}, "WD-WCC4N1234567");
    const ProgramRun run = run_program({"tarnquist", "-m"});
    // Same first part and host digest as the office desktop, which has the same address and disk.
    EXPECT_EQ(run.out, "ComputerID: Y5TT-Lvnk-pMQU-Zfnt-YDpN-I4f0-6sGi-W9OY-MDA0-ZDNm\n");
}

TEST(Fallback, MissingHostDigestGivesTheFailureLine)
{
    struct Case {
        const char* name;
        void (*break_disk)();
        bool reports_2019;
    } cases[] = {
        {"no disk", [] { fake_platform().disk_missing = true; }, false},
        {"query fails", [] { fake_platform().storage_fails = true; }, true},
        {"no serial", [] { set_disk_serial(nullptr); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load_office_desktop();
        c.break_disk();
        const ProgramRun run = run_program({"tarnquist"}, "1");
        EXPECT_EQ(run.out, FAILURE_LINE);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, c.reports_2019 ? "No serial number for the disk\n" : "");
    }
}

TEST(Failure, NetworkStackThatDoesNotStart)
{
    for (const char* level : {static_cast<const char*>(nullptr), "1"}) {
        load_office_desktop();
        fake_platform().socket_start_error = 10091;
        const ProgramRun run = run_program({"tarnquist"}, level);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, level == nullptr ? "" : "Cannot start the network stack\n");
        EXPECT_EQ(fake_platform().socket_stops, 1);  // cleaned up after the failed start
        EXPECT_EQ(fake_platform().adapter_queries, 0);
    }
}

TEST(Failure, DiagnosticsOfSourcesDoNotChangeTheLine)
{
    load_no_adapters();
    const ProgramRun quiet = run_program({"tarnquist", "-m"});
    load_no_adapters();
    const ProgramRun verbose = run_program({"tarnquist", "-m"}, "1");
    EXPECT_EQ(quiet.out, verbose.out);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(verbose.err,
              "Query of the network adapters failed with error 232\n"
              "\tError: the system reports no network adapter at all.\n"
              "No usable network adapter address.\n");
}

TEST(RandomBelow, RangeAndFailures)
{
    reset_fake_platform();
    std::uint32_t value = 7;
    EXPECT_TRUE(random_below(0, &value));
    EXPECT_EQ(value, 0U);
    value = 7;
    EXPECT_TRUE(random_below(1, &value));
    EXPECT_EQ(value, 0U);
    EXPECT_EQ(fake_platform().random_draws, 0);  // nothing drawn below 2
    fake_platform().random_values = {9998, 9999, 123456789};
    const std::uint32_t expected[] = {9998U, 0U, 123456789U % 9999U};
    for (const std::uint32_t e : expected) {
        ASSERT_TRUE(random_below(9999, &value));
        EXPECT_EQ(value, e);
    }
    fake_platform().random_fails = true;
    value = 7;
    EXPECT_FALSE(random_below(9999, &value));
    EXPECT_EQ(value, 0U);
}

}  // namespace
