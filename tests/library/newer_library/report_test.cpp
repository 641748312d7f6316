// A later library, built from today's sources against a header whose report has a field
// appended, called by a caller built against today's header: the caller's smaller record is
// still accepted, filled up to its own size and no further.
#include "tarnquist/tarnquist.h"

#include <gtest/gtest.h>

#include <cstring>

#include "machines.h"

namespace {

// Today's record, and bytes after it that the later library must not write.
struct TodaysReportAndMore {
    tarnquist_report report;
    unsigned char after[16];
};

TEST(NewerLibrary, CallerWithTodaysReportGetsItsFieldsAndNothingPastThem)
{
    load_laptop();
    TodaysReportAndMore record;
    std::memset(&record, 0x5a, sizeof record);
    record.report.size = sizeof record.report;
    char buffer[TARNQUIST_ID_SIZE];
    std::size_t size = sizeof buffer;
    EXPECT_EQ(tarnquist_computer_id(TARNQUIST_ADAPTER, buffer, &size, &record.report), TARNQUIST_OK);
    EXPECT_EQ(record.report.size, sizeof record.report);
    EXPECT_EQ(record.report.first_part, TARNQUIST_PART_ADAPTERS);
    EXPECT_EQ(record.report.second_part, TARNQUIST_PART_FILTERED);
    EXPECT_EQ(record.report.flags, 2U);
    EXPECT_EQ(record.report.network_error, 0UL);
    for (const unsigned char byte : record.after) {
        EXPECT_EQ(byte, 0x5a);
    }

    // A record smaller than the first version's is still refused.
    record.report.size = sizeof record.report - 1;
    size = sizeof buffer;
    EXPECT_EQ(tarnquist_computer_id(TARNQUIST_ADAPTER, buffer, &size, &record.report), TARNQUIST_E_ARGUMENT);
}

}  // namespace
