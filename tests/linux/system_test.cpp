// The calls that read this machine directly: user, random generator, error texts. The processor
// has a test for each architecture (linux/<architecture>/).

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace {

TEST(UserName, FitsOrTellsTheSizeNeeded)
{
    const passwd* entry = getpwuid(geteuid());
    ASSERT_NE(entry, nullptr) << "this machine has no name for the effective user";
    const std::string expected = entry->pw_name;

    char buffer[512];
    std::uint32_t size = sizeof buffer;
    ASSERT_EQ(platform_user_name(buffer, &size), 1);
    EXPECT_EQ(std::string(buffer), expected);
    EXPECT_EQ(size, expected.size() + 1);

    // One byte short of the terminator fails and asks for the size; the exact size works.
    size = static_cast<std::uint32_t>(expected.size());
    EXPECT_EQ(platform_user_name(buffer, &size), 0);
    EXPECT_EQ(size, expected.size() + 1);
    EXPECT_EQ(platform_user_name(buffer, &size), 1);
    EXPECT_EQ(std::string(buffer), expected);
}

TEST(Random, FillsLargeAndSmallRequests)
{
    std::uint8_t first[4096] = {};
    std::uint8_t second[4096] = {};
    ASSERT_EQ(platform_random(first, sizeof first), 1);
    ASSERT_EQ(platform_random(second, sizeof second), 1);
    // Two draws of 4096 bytes agree with a probability of 2^-32768; so does a draw with zeros.
    EXPECT_NE(std::memcmp(first, second, sizeof first), 0);
    const std::uint8_t zeros[4096] = {};
    EXPECT_NE(std::memcmp(first, zeros, sizeof first), 0);
    EXPECT_EQ(platform_random(first, 0), 1);
}

TEST(ErrorText, KnownNumbersHaveTextsOthersNone)
{
    for (const std::uint32_t error : {ADAPTER_QUERY_BUFFER_OVERFLOW, ADAPTER_QUERY_NO_DATA}) {
        char* text = platform_error_text(error);
        ASSERT_NE(text, nullptr) << error;
        EXPECT_GT(std::strlen(text), 0u);
        platform_free_error_text(text);
    }
    EXPECT_EQ(platform_error_text(0), nullptr);
    EXPECT_EQ(platform_error_text(12345), nullptr);
}

}  // namespace
