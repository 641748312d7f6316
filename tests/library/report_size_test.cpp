// The report's size promise across versions: a caller built against a later header, whose
// report has a field appended, gets the fields this version knows and nothing written past them.
#include "tarnquist/tarnquist.h"

#include <gtest/gtest.h>

#include "machines.h"

extern "C" int newer_caller_computes(int* first_part, int* appended_after);

namespace {

TEST(LibraryReport, CallerWithALaterLongerReportGetsTheFieldsThisVersionKnows)
{
    load_office_desktop();
    int first_part = 0;
    int appended_after = 0;
    EXPECT_EQ(newer_caller_computes(&first_part, &appended_after), TARNQUIST_OK);
    EXPECT_EQ(first_part, TARNQUIST_PART_ADAPTERS);
    EXPECT_EQ(appended_after, -12345);
}

}  // namespace
