// The Linux layer's error texts against the C library's own table: the program and the library
// print glibc's words for every errno value, and nothing for a number that names no error.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/platform.h"

namespace {

TEST(LinuxErrorTexts, SameAsTheCLibrarysForEveryErrnoValue)
{
    int named = 0;
    for (std::uint32_t error = 1; error < 4096; ++error) {
        SCOPED_TRACE(error);
        const char* expected = strerrordesc_np(static_cast<int>(error));
        char* text = platform_error_text(error);
        // The adapter query's own results (111, 232) have the layer's texts instead.
        if (error == ADAPTER_QUERY_BUFFER_OVERFLOW || error == ADAPTER_QUERY_NO_DATA) {
            ASSERT_NE(text, nullptr);
        } else if (expected == nullptr) {
            EXPECT_EQ(text, nullptr) << text;
        } else {
            ++named;
            ASSERT_NE(text, nullptr);
            EXPECT_STREQ(text, expected);
        }
        platform_free_error_text(text);
    }
    EXPECT_GT(named, 120);  // the scan did meet the C library's table
    EXPECT_EQ(platform_error_text(0), nullptr);
}

}  // namespace
