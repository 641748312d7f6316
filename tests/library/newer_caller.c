/* A caller built against a later header whose report has one more field (the scratch copy that
 * tests/CMakeLists.txt makes), calling the library of today's header. */
#include <string.h>

#include "tarnquist/tarnquist.h"

int newer_caller_computes(int *first_part, int *appended_after)
{
    char buffer[TARNQUIST_ID_SIZE];
    size_t size = sizeof buffer;
    tarnquist_report report;
    int status;

    memset(&report, 0x5a, sizeof report);
    report.size = sizeof report;
    report.appended = -12345;
    status = tarnquist_computer_id(TARNQUIST_HOST, buffer, &size, &report);
    *first_part = report.first_part;
    *appended_after = report.appended;
    return status;
}
